/*
 * Each operation puts its own job on the stack, and run() makes the asynchronous job a blocking
 * call by spinning a local event loop until it finishes.
 */
#include "app/KeychainKeyStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

const auto kService = u"Quarlen Search"_s;
const auto kEntry = u"OpenAlex API key"_s;

// Runs a job to its end and tells how it went; a missing entry is no key.
ApiKeyStore::Outcome run(QKeychain::Job &job)
{
    // The job belongs to the caller's stack and its error is read after it finishes, so it must
    // not delete itself.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(kEntry);
    QEventLoop wait;
    QObject::connect(&job, &QKeychain::Job::finished, &wait, &QEventLoop::quit);
    job.start();
    // Timers and other events still run during the wait; only user input is held back.
    wait.exec(QEventLoop::ExcludeUserInputEvents);

    ApiKeyStore::Outcome outcome;
    outcome.ok = job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    if (!outcome.ok)
        outcome.problem = job.errorString().isEmpty() ? u"the keyring did not answer"_s : job.errorString();
    return outcome;
}

} // namespace

ApiKeyStore::Outcome KeychainKeyStore::readKey()
{
    QKeychain::ReadPasswordJob job(kService);
    Outcome outcome = run(job);
    // A missing entry also comes back as ok, so here it leaves the key unset.
    if (outcome.ok && job.error() == QKeychain::NoError)
        outcome.key = job.textData();
    return outcome;
}

ApiKeyStore::Outcome KeychainKeyStore::writeKey(const QString &key)
{
    QKeychain::WritePasswordJob job(kService);
    job.setTextData(key);
    return run(job);
}

ApiKeyStore::Outcome KeychainKeyStore::removeKey()
{
    QKeychain::DeletePasswordJob job(kService);
    return run(job);
}
