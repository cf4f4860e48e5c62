// The program's way to OpenAlex: the launcher starts the real bridge against
// a fake OpenAlex on 127.0.0.1, with the key from the key store; requests
// reach it through ResultSet; the key travels to OpenAlex in the
// Authorization header and nowhere else; offline, the bridge answers from its
// cache with OpenAlex gone.

#include "openalex/FakeOpenAlex.h"
#include "service/OpenAlexKey.h"
#include "service/ResultSet.h"
#include "service/ServiceLauncher.h"
#include "service/ServiceSettings.h"
#include "support/MemoryKeyStore.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using DataSource = ServiceSettings::DataSource;

namespace {

const QString kKey = u"sk-bridge-7c1d"_s;
// Above 2^32, as OpenAlex's numbers are.
const qint64 kWork = 4234567001;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString retrievedTitle(ScriptedInteraction &ui)
{
    ResultSet results(ui);
    if (!results.RequestMASRetrieve(SubstituteService::defaultApplicationID(), QString::number(kWork)))
        return {};
    return results.DecodeResults().value(0).Title;
}

} // namespace

class tst_LaunchedBridge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateTestSettings(); }
    void cleanup()
    {
        ServiceSettings::setLocalSearchService(nullptr);
        OpenAlexKey::setStore(nullptr);
    }

    void answersFromOpenAlexThenFromTheCache();
};

void tst_LaunchedBridge::answersFromOpenAlexThenFromTheCache()
{
    FakeOpenAlex openAlex;
    openAlex.addWork(FakeOpenAlex::generatedWork(kWork, {}, 3, "A work found in OpenAlex"));
    MemoryKeyStore keys;
    keys.key = kKey;
    OpenAlexKey::setStore(&keys);
    ServiceSettings::setDataSource(DataSource::OpenAlex);
    ServiceSettings::setOpenAlexURL(QString::fromStdString(openAlex.url()));

    const QTemporaryDir data;
    const QDir build(QStringLiteral(QUARLEN_BINARY_DIR));
    ServiceLauncher launcher({build.filePath(u"substitute/mas-substitute"_s), {}, data.path()});
    ServiceSettings::setLocalSearchService(&launcher);

    ScriptedInteraction ui;
    QCOMPARE(retrievedTitle(ui), u"A work found in OpenAlex"_s);
    QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.value(0).text));
    QVERIFY(QFile::exists(data.filePath(u"openalex-cache.sqlite"_s)));

    // The key went to OpenAlex as its Authorization header, and nowhere else.
    bool authorized = false;
    for (const std::string &header : openAlex.authorizations())
        authorized = authorized || QString::fromStdString(header).contains(kKey);
    QVERIFY(authorized);
    for (const std::string &target : openAlex.targets())
        QVERIFY(!QString::fromStdString(target).contains(kKey));
    const qint64 online = launcher.processId();
    QVERIFY(!readAll(u"/proc/%1/cmdline"_s.arg(online)).contains(kKey.toUtf8()));
    QVERIFY(!readAll(launcher.logFile()).contains(kKey.toUtf8()));
    QSettings().sync();
    QVERIFY(!readAll(QSettings().fileName()).contains(kKey.toUtf8()));

    // Offline, with OpenAlex gone, the same answer comes from the cache.
    openAlex.stop();
    ServiceSettings::setOpenAlexOffline(true);
    QCOMPARE(retrievedTitle(ui), u"A work found in OpenAlex"_s);
    QVERIFY(launcher.processId() != online);
    QVERIFY(readAll(u"/proc/%1/cmdline"_s.arg(launcher.processId())).contains("--offline"));
    QVERIFY(ui.messages.isEmpty());
}

QTEST_GUILESS_MAIN(tst_LaunchedBridge)
#include "tst_launchedbridge.moc"
