// The search service the program runs itself: started on the first request
// for the chosen data source, restarted after it died or the settings
// changed, failures reported once, the OpenAlex key passed only in the
// environment, and the service gone with the launcher. Real requests go to
// the real mas-substitute over the shipped corpus; the failure cases and the
// command lines use small shell scripts standing in for it.

#include "service/OpenAlexKey.h"
#include "service/ResultSet.h"
#include "service/ServiceLauncher.h"
#include "service/ServiceSettings.h"
#include "support/MemoryKeyStore.h"
#include "support/ScriptedInteraction.h"
#include "support/ShellScript.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using DataSource = ServiceSettings::DataSource;

namespace {

// The publication that retrieve() asks for by default. It has to be in the shipped corpus, as the
// tests expect a record with this PK back.
const QString kPenntreebank = u"109320040"_s; // J93-2004

ServiceLocation builtService(const QString &dataFolder)
{
    const QDir build(QStringLiteral(QUARLEN_BINARY_DIR));
    return {build.filePath(u"substitute/mas-substitute"_s), build.filePath(u"data/corpus.sqlite"_s), dataFolder};
}

// A stand-in for mas-substitute: a shell script with the given body.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    // An empty path tells that the script could not be written; the launcher is then given a
    // location without a program.
    return writeShellScript(path, body) ? path : QString();
}

// Records its arguments and the key variable of each start beside itself,
// then claims an address and waits to be stopped.
const QByteArray kRecordingService = "echo start >> \"$0.starts\"\n"
                                     "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                     "printf '%s' \"${QUARLEN_OPENALEX_KEY-unset}\" > \"$0.key\"\n"
                                     "echo 'listening on http://127.0.0.1:9'\n"
                                     "exec sleep 300\n";

// A file that cannot be opened reads as empty, which lets a test poll for a log that the service
// has not created yet.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool processExists(qint64 pid)
{
    // Signal 0 sends nothing and just checks the process. A failure other than ESRCH, such as
    // lacking permission, still means that it exists, and so does a zombie. Zero and negative
    // numbers are kept out because kill() takes them for process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// Running and not just a zombie waiting for whoever adopted it.
bool processRuns(qint64 pid)
{
    const QByteArray stat = readAll(u"/proc/%1/stat"_s.arg(pid));
    // The state letter follows the program name in parentheses, and that name may itself hold
    // parentheses and blanks, so the last one counts. In "12 (a) b) S 1" it is at index 8, and the
    // state S at 10.
    const qsizetype state = stat.lastIndexOf(')') + 2;
    return !stat.isEmpty() && state < stat.size() && stat.at(state) != 'Z' && stat.at(state) != 'X';
}

// The test program run with this argument starts the corpus service, prints
// its process ID and waits to be killed.
const char *const kLaunchAndWait = "--launch-and-wait";

// Never returns, so the launcher and the temporary folder are never destroyed.
// serviceEndsWithAProgramThatDied() relies on this: the service it watches cannot have been
// stopped by a destructor.
int launchAndWait(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    isolateTestSettings();
    const QTemporaryDir data;
    ServiceLauncher launcher(builtService(data.path()));
    const ServiceLauncher::Outcome outcome = launcher.ensureRunning();
    // Prints 0 when the start failed, which the waiting test takes as a failure. The flush is
    // needed because output to a pipe is buffered and this process never exits normally.
    std::printf("%lld\n", outcome.problem.isEmpty() ? launcher.processId() : 0LL);
    std::fflush(stdout);
    for (;;)
        pause();
}

// Makes one whole request through the configured service and checks that the first record is the
// one asked for. On an empty list value(0) gives a default record, whose PK does not match, so the
// result is false and nothing is read out of range.
bool retrieve(ScriptedInteraction &ui, const QString &id = kPenntreebank)
{
    ResultSet results(ui);
    if (!results.RequestMASRetrieve(SubstituteService::defaultApplicationID(), id))
        return false;
    return results.DecodeResults().value(0).PK == id;
}

} // namespace

class tst_ServiceLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateTestSettings(); }
    void init();
    void cleanup();

    void corpusServiceStartsOnTheFirstRequest();
    void serviceThatDiedIsStartedAgain();
    void failedStartIsReportedOnce_data();
    void failedStartIsReportedOnce();
    void failedStartIsTriedAgainAfterThePause();
    void commandLineForEachSource_data();
    void commandLineForEachSource();
    void keyTravelsOnlyInTheEnvironment();
    void changedSettingsStartTheServiceTheyAskFor();
    void otherServiceIsAskedDirectly();
    void serviceStopsWithTheLauncher();
    void serviceEndsWithAProgramThatDied();

private:
    // One folder for the whole run, so files outlive the test that wrote them. Tests that count or
    // look for a script's starts need a script name of their own, because the .starts file is
    // appended to.
    QTemporaryDir m_dir;
    MemoryKeyStore m_keys;
};

// Qt Test runs this before each test and each data row, so all of them begin with empty settings
// and an unused key store.
void tst_ServiceLauncher::init()
{
    QSettings().clear();
    m_keys = MemoryKeyStore();
    OpenAlexKey::setStore(&m_keys);
}

// The launchers are local to the tests and already destroyed when this runs, so the pointer to
// them must be dropped before the next test. It also runs after a test that failed halfway.
void tst_ServiceLauncher::cleanup()
{
    ServiceSettings::setLocalSearchService(nullptr);
    OpenAlexKey::setStore(nullptr);
}

void tst_ServiceLauncher::corpusServiceStartsOnTheFirstRequest()
{
    // The user's own service address stays as it was.
    const QString otherService = u"http://127.0.0.1:1/json.svc/search"_s;
    ServiceSettings::setSearchServiceURL(otherService);
    ServiceSettings::setDataSource(DataSource::AclAnthology);
    ServiceLauncher launcher(builtService(m_dir.filePath(u"data"_s)));
    ServiceSettings::setLocalSearchService(&launcher);
    // Registering the launcher must not start anything; the first request does.
    QVERIFY(!launcher.isRunning());

    ScriptedInteraction ui;
    QVERIFY(retrieve(ui));
    QVERIFY(ui.messages.isEmpty());
    QVERIFY(launcher.isRunning());
    const qint64 pid = launcher.processId();
    QVERIFY(retrieve(ui));
    QCOMPARE(launcher.processId(), pid); // one service for the run

    // The service listens on a port that the system picks, so the test can check just the parts
    // around the number.
    const QString url = ServiceSettings::requestServiceURL(ui);
    QVERIFY2(url.startsWith(u"http://127.0.0.1:"_s) && url.endsWith(u"/json.svc/search"_s), qPrintable(url));
    QCOMPARE(ServiceSettings::searchServiceURL(), otherService);
    QCOMPARE(ServiceSettings::dataSourceName(), u"ACL Anthology Network"_s);
    // Its request log is in the data folder.
    QTRY_VERIFY(readAll(launcher.logFile()).contains("PublicationID=" + kPenntreebank.toUtf8()));
}

void tst_ServiceLauncher::serviceThatDiedIsStartedAgain()
{
    ServiceSettings::setDataSource(DataSource::AclAnthology);
    ServiceLauncher launcher(builtService(m_dir.filePath(u"data"_s)));
    ServiceSettings::setLocalSearchService(&launcher);
    // One ResultSet for both requests, as a long operation holds one: the
    // address is asked for again by every request.
    ScriptedInteraction ui;
    ResultSet results(ui);
    QVERIFY(results.RequestMASRetrieve(SubstituteService::defaultApplicationID(), kPenntreebank));
    const qint64 first = launcher.processId();

    QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    // Waiting with QTRY_VERIFY keeps the event loop running, so the launcher can notice that its
    // process has ended.
    QTRY_VERIFY(!launcher.isRunning());
    QVERIFY(results.RequestMASRetrieve(SubstituteService::defaultApplicationID(), kPenntreebank));
    QCOMPARE(results.DecodeResults().value(0).PK, kPenntreebank);
    QVERIFY(launcher.isRunning());
    QVERIFY(launcher.processId() != first);
    QVERIFY(ui.messages.isEmpty());
}

// Each row is one way to fail, with a piece of text that the message must contain. The time limit
// is in milliseconds; 15000 leaves ample room in the rows that should fail for another reason.
void tst_ServiceLauncher::failedStartIsReportedOnce_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no program at all
    QTest::addColumn<bool>("withDatabase");
    QTest::addColumn<int>("timeLimit");
    QTest::addColumn<QString>("reason");

    QTest::newRow("program missing") << QByteArray() << true << 15000 << u"mas-substitute is missing"_s;
    QTest::newRow("database missing") << QByteArray("exec sleep 300\n") << false << 15000
                                      << u"the corpus database"_s;
    QTest::newRow("ends at once") << QByteArray("echo 'cannot open the database' >&2\nexit 3\n") << true << 15000
                                  << u"exit code 3; it said: cannot open the database"_s;
    // The one row meant to run into the limit, so it is short: 1500 ms must appear in the message
    // as 1.5 seconds.
    QTest::newRow("never tells its address") << QByteArray("exec sleep 300\n") << true << 1500
                                             << u"did not report its address within 1.5 seconds"_s;
    QTest::newRow("address elsewhere") << QByteArray("echo 'listening on http://192.0.2.1:80'\nexec sleep 300\n")
                                       << true << 15000 << u"did not report an address on this computer"_s;
    QTest::newRow("says something else") << QByteArray("echo 'ready'\nexec sleep 300\n") << true << 15000
                                         << u"did not report an address on this computer"_s;
}

void tst_ServiceLauncher::failedStartIsReportedOnce()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, withDatabase);
    QFETCH(int, timeLimit);
    QFETCH(QString, reason);

    ServiceSettings::setDataSource(DataSource::AclAnthology);
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    // No test creates the bin folder, so an empty script stands for a program that is not there.
    location.program = script.isEmpty() ? m_dir.filePath(u"bin/mas-substitute"_s)
                                        : writeScript(m_dir, u"failing-service"_s, script);
    if (!withDatabase)
        location.corpusDatabase = m_dir.filePath(u"none.sqlite"_s);
    ServiceLauncher launcher(location);
    launcher.setStartTimeLimit(timeLimit);
    ServiceSettings::setLocalSearchService(&launcher);

    ScriptedInteraction ui;
    QVERIFY(!retrieve(ui));
    QVERIFY(!launcher.isRunning());
    QCOMPARE(ui.messages.size(), 1);
    const ScriptedInteraction::Message &message = ui.messages.constFirst();
    QCOMPARE(message.icon, UserInteraction::Icon::Error);
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    QVERIFY2(message.text.contains(u"ACL Anthology Network"_s), qPrintable(message.text));

    // The requests right after it fail at once, without another message.
    QVERIFY(!retrieve(ui));
    // Asking for the address counts as a request too: it gives an empty string after the failed
    // start and adds no message.
    QVERIFY(ServiceSettings::requestServiceURL(ui).isEmpty());
    QCOMPARE(ui.messages.size(), 1);
}

void tst_ServiceLauncher::failedStartIsTriedAgainAfterThePause()
{
    ServiceSettings::setDataSource(DataSource::AclAnthology);
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    const QString real = location.program;
    location.program = m_dir.filePath(u"later/mas-substitute"_s);
    ServiceLauncher launcher(location);
    // Without a pause each request tries again and reports again, hence the two messages below,
    // where failedStartIsReportedOnce() allows one.
    launcher.setRetryPause(0);
    ServiceSettings::setLocalSearchService(&launcher);

    ScriptedInteraction ui;
    QVERIFY(!retrieve(ui));
    QVERIFY(!retrieve(ui));
    QCOMPARE(ui.messages.size(), 2);

    // Once the program is there, the next request starts it.
    QVERIFY(QDir().mkpath(m_dir.filePath(u"later"_s)));
    // Links the real program under the path that was missing so far; link() does not create the
    // folder, so mkpath() comes first.
    QVERIFY(QFile::link(real, location.program));
    QVERIFY(retrieve(ui));
    QCOMPARE(ui.messages.size(), 2);
}

void tst_ServiceLauncher::commandLineForEachSource_data()
{
    QTest::addColumn<DataSource>("source");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("upstream");
    QTest::addColumn<QStringList>("arguments"); // DATA and DB stand for the folder and the database

    // Port 0 lets the system choose a free one, which is why the launcher has to read the address
    // from the service's output. The later rows append to copies, so the two base lists stay
    // unchanged.
    const QStringList corpus{u"serve"_s, u"--db"_s, u"DB"_s, u"--listen"_s, u"127.0.0.1:0"_s};
    const QStringList bridge{u"bridge"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--cache"_s,
                             u"DATA/openalex-cache.sqlite"_s};
    const QString mirror = u"http://127.0.0.1:8999"_s;
    QTest::newRow("ACL Anthology Network") << DataSource::AclAnthology << false << QString() << corpus;
    // The offline switch and OpenAlex's address belong to OpenAlex only.
    QTest::newRow("ACL Anthology Network, OpenAlex's set") << DataSource::AclAnthology << true << mirror << corpus;
    QTest::newRow("OpenAlex") << DataSource::OpenAlex << false << QString() << bridge;
    QTest::newRow("OpenAlex offline") << DataSource::OpenAlex << true << QString()
                                      << (QStringList(bridge) << u"--offline"_s);
    QTest::newRow("OpenAlex elsewhere") << DataSource::OpenAlex << false << mirror
                                        << (QStringList(bridge) << u"--openalex-url"_s << mirror);
}

void tst_ServiceLauncher::commandLineForEachSource()
{
    QFETCH(DataSource, source);
    QFETCH(bool, offline);
    QFETCH(QString, upstream);
    QFETCH(QStringList, arguments);

    ServiceSettings::setDataSource(source);
    ServiceSettings::setOpenAlexOffline(offline);
    ServiceSettings::setOpenAlexURL(upstream);
    // A key is set for all rows, so the exact comparison at the end would also show it if it
    // reached the command line.
    m_keys.key = u"secret-key-123"_s;
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    location.program = writeScript(m_dir, u"recording-service"_s, kRecordingService);
    ServiceLauncher launcher(location);
    // Returns once the script has told its address. The script writes its files before that line,
    // so they are complete when the test reads them.
    const ServiceLauncher::Outcome outcome = launcher.ensureRunning();
    QVERIFY2(outcome.problem.isEmpty(), qPrintable(outcome.problem));
    QCOMPARE(outcome.url, u"http://127.0.0.1:9/json.svc/search"_s);

    // Only the placeholders themselves: the folder's random name may hold "DB" too.
    for (QString &argument : arguments) {
        if (argument == u"DB"_s)
            argument = location.corpusDatabase;
        else if (argument.startsWith(u"DATA/"_s))
            argument = location.dataFolder + argument.mid(4);
    }
    // The script writes one argument on each line. Skipping empty parts drops the piece after the
    // last line break, which would otherwise count as an extra argument.
    QCOMPARE(QString::fromUtf8(readAll(location.program + u".args"_s)).split(u'\n', Qt::SkipEmptyParts),
             arguments);
}

void tst_ServiceLauncher::keyTravelsOnlyInTheEnvironment()
{
    // One inherited from the program's own environment is not passed to the
    // corpus service, which has no use for it.
    qputenv("QUARLEN_OPENALEX_KEY", "inherited");
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    location.program = writeScript(m_dir, u"key-service"_s, kRecordingService);
    const QString keyFile = location.program + u".key"_s;
    {
        // The block ends the corpus launcher before the second one starts, as both services write
        // to the same files.
        ServiceSettings::setDataSource(DataSource::AclAnthology);
        ServiceLauncher launcher(location);
        QVERIFY(launcher.ensureRunning().problem.isEmpty());
        // The script writes the word unset when the variable does not exist at all, so a variable
        // passed on with an empty value would fail here.
        QCOMPARE(readAll(keyFile), "unset");
    }

    const QByteArray secret = "sk-9f8e7d6c5b4a";
    m_keys.key = QString::fromLatin1(secret);
    ServiceSettings::setDataSource(DataSource::OpenAlex);
    ServiceLauncher launcher(location);
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    qunsetenv("QUARLEN_OPENALEX_KEY");
    // The inherited value was still set when this service started, so finding the stored key here
    // shows that it takes precedence.
    QCOMPARE(readAll(keyFile), secret);
    QVERIFY(!readAll(location.program + u".args"_s).contains(secret));
    QVERIFY(!readAll(QString(u"/proc/%1/cmdline"_s).arg(launcher.processId())).contains(secret));
    // Settings are written to their file with a delay; without sync() the check below might read
    // an older state.
    QSettings().sync();
    QVERIFY(!readAll(QSettings().fileName()).contains(secret));
    QVERIFY(!readAll(launcher.logFile()).contains(secret));
    // Over both launches the store is read once: the corpus service needs no key and must not
    // cause a read.
    QCOMPARE(m_keys.reads, 1);
}

void tst_ServiceLauncher::changedSettingsStartTheServiceTheyAskFor()
{
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    location.program = writeScript(m_dir, u"switching-service"_s, kRecordingService);
    const QString args = location.program + u".args"_s;
    ServiceSettings::setDataSource(DataSource::AclAnthology);
    ServiceLauncher launcher(location);
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    const qint64 corpus = launcher.processId();
    QVERIFY(readAll(args).startsWith("serve\n"));

    // Unchanged settings keep the service; each change starts the one asked for.
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    QCOMPARE(launcher.processId(), corpus);
    ServiceSettings::setDataSource(DataSource::OpenAlex);
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    QVERIFY(readAll(args).startsWith("bridge\n"));
    // processExists() counts a zombie as existing, so the old service must have ended and been
    // collected by the time ensureRunning() returns.
    QVERIFY(!processExists(corpus));
    const qint64 online = launcher.processId();
    ServiceSettings::setOpenAlexOffline(true);
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    QVERIFY(readAll(args).endsWith("--offline\n"));
    QVERIFY(!processExists(online));
    // write() returns the text of a problem, so an empty string means success. The new key alone
    // must lead to a restart.
    QCOMPARE(OpenAlexKey::write(u"new-key"_s), QString());
    QVERIFY(launcher.ensureRunning().problem.isEmpty());
    QCOMPARE(readAll(location.program + u".key"_s), "new-key");
    // The four starts are the corpus service, the bridge, the bridge offline and the bridge with
    // the new key. The call with unchanged settings adds none.
    QCOMPARE(readAll(location.program + u".starts"_s).count("start"), 4);
}

void tst_ServiceLauncher::otherServiceIsAskedDirectly()
{
    ServiceLocation location = builtService(m_dir.filePath(u"data"_s));
    location.program = writeScript(m_dir, u"unused-service"_s, kRecordingService);
    ServiceLauncher launcher(location);
    ServiceSettings::setLocalSearchService(&launcher);
    ServiceSettings::setDataSource(DataSource::OtherService);
    ServiceSettings::setSearchServiceURL(u"http://127.0.0.1:2/json.svc/search"_s);

    ScriptedInteraction ui;
    QCOMPARE(ServiceSettings::requestServiceURL(ui), u"http://127.0.0.1:2/json.svc/search"_s);
    QCOMPARE(ServiceSettings::dataSourceName(), u"http://127.0.0.1:2/json.svc/search"_s);
    QVERIFY(!launcher.isRunning());
    // The script creates this file as its first step, so its absence shows that the script was
    // never run.
    QVERIFY(!QFile::exists(location.program + u".starts"_s));
    QVERIFY(ui.messages.isEmpty());
}

void tst_ServiceLauncher::serviceEndsWithAProgramThatDied()
{
    // Killed, the program leaves its temporary folders; they go inside this one.
    const QTemporaryDir programTemp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"TMPDIR"_s, programTemp.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLaunchAndWait)});
    QVERIFY(program.waitForStarted());
    // Ends with a full line or with the end of the program. If the program dies early, readLine()
    // gives nothing, the number becomes 0 and the check below fails instead of the loop running
    // forever.
    while (!program.canReadLine() && program.state() == QProcess::Running)
        program.waitForReadyRead(1000);
    const qint64 service = program.readLine().trimmed().toLongLong();
    QVERIFY(service > 0);
    QVERIFY(processRuns(service));

    // Killed, the program runs no destructor; the service goes all the same.
    program.kill();
    QVERIFY(program.waitForFinished());
    // Uses processRuns() because the orphaned service may stay a zombie until its new parent
    // collects it. The end is not immediate, so the test polls for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(service), 20000);
}

void tst_ServiceLauncher::serviceStopsWithTheLauncher()
{
    ServiceSettings::setDataSource(DataSource::AclAnthology);
    qint64 pid = 0;
    {
        ServiceLauncher launcher(builtService(m_dir.filePath(u"data"_s)));
        QVERIFY(launcher.ensureRunning().problem.isEmpty());
        pid = launcher.processId();
        QVERIFY(processExists(pid));
    }
    // Checked once, without polling: the launcher's destructor has to wait until the process is
    // gone, not merely ask it to stop.
    QVERIFY(!processExists(pid));
}

int main(int argc, char **argv)
{
    // Has to come before Qt Test sees the arguments, as it would reject this one as an unknown
    // option. Each branch creates its own application object, of which a process may have just
    // one.
    if (argc == 2 && qstrcmp(argv[1], kLaunchAndWait) == 0)
        return launchAndWait(argc, argv);
    QCoreApplication app(argc, argv);
    tst_ServiceLauncher test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_servicelauncher.moc"
