/*
 * Keeps one key in memory in front of an optional store. The first read that finds a store fills
 * the remembered value, and later reads return it. A write replaces that value before trying the
 * store, so the store's outcome decides only the returned message. The store is borrowed: it must
 * stay alive until setStore replaces it.
 */
#include "service/OpenAlexKey.h"

#include "service/ApiKeyStore.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

ApiKeyStore *keyStore = nullptr;
// The key as this run knows it, once read or written.
std::optional<QString> knownKey;

QString reason(const ApiKeyStore::Outcome &outcome)
{
    return outcome.problem.isEmpty() ? u"no reason given"_s : outcome.problem;
}

} // namespace

void OpenAlexKey::setStore(ApiKeyStore *store)
{
    keyStore = store;
    knownKey.reset();
}

OpenAlexKey::Read OpenAlexKey::read()
{
    // An empty remembered string also counts as known, so after a failed read the next call
    // returns no key and no problem.
    if (knownKey)
        return {*knownKey, {}};
    if (!keyStore)
        return {};
    const ApiKeyStore::Outcome outcome = keyStore->readKey();
    // Read once per run, also when it fails: a keyring that does not answer
    // is not asked again before every request.
    knownKey = outcome.ok ? outcome.key : QString();
    if (!outcome.ok) {
        return {{},
                u"The OpenAlex key could not be read from the desktop's keyring (%1), so OpenAlex is "
                "asked without a key."_s.arg(reason(outcome))};
    }
    return {*knownKey, {}};
}

QString OpenAlexKey::write(const QString &key)
{
    // Remembering an empty key too keeps read() from fetching back one whose removal failed.
    knownKey = key;
    if (!keyStore) {
        // Without a store, clearing the remembered key is all there is to forget, so this succeeds
        // silently.
        return key.isEmpty() ? QString()
                             : u"There is no keyring to keep the OpenAlex key in. Quarlen Search uses the key "
                               "until it ends; enter it again next time."_s;
    }
    if (key.isEmpty()) {
        const ApiKeyStore::Outcome outcome = keyStore->removeKey();
        if (outcome.ok)
            return {};
        return u"The OpenAlex key could not be removed from the desktop's keyring (%1). Quarlen Search "
               "no longer uses it in this run, but may find it there again next time."_s.arg(reason(outcome));
    }
    const ApiKeyStore::Outcome outcome = keyStore->writeKey(key);
    if (outcome.ok)
        return {};
    return u"The OpenAlex key could not be kept in the desktop's keyring (%1). Quarlen Search uses the key "
           "until it ends; enter it again next time."_s.arg(reason(outcome));
}
