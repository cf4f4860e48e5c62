// tools/run.sh builds only what running the program needs (the program, its
// service and the corpus database), passes the data source choice to the
// program, and leaves starting the service to the program. cmake and the
// program are recording scripts here, so nothing is built or shown.

#include "support/ShellScript.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class tst_RunScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateTestSettings(); }
    void buildsWhatRunningNeedsAndRunsTheProgram_data();
    void buildsWhatRunningNeedsAndRunsTheProgram();
};

void tst_RunScript::buildsWhatRunningNeedsAndRunsTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("programArguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("chosen last") << QStringList() << QString() << 0;
    QTest::newRow("OpenAlex") << QStringList{u"--openalex"_s} << u"--data-source openalex"_s << 0;
    QTest::newRow("shipped corpus") << QStringList{u"--acl"_s} << u"--data-source acl"_s << 0;
    QTest::newRow("others passed on") << QStringList{u"--openalex"_s, u"-style"_s, u"fusion"_s}
                                      << u"--data-source openalex -style fusion"_s << 0;
    QTest::newRow("program's exit status") << QStringList() << QString() << 7;
}

void tst_RunScript::buildsWhatRunningNeedsAndRunsTheProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, programArguments);
    QFETCH(int, exitCode);

    const QTemporaryDir dir;
    const QString build = dir.filePath(u"build"_s);
    const QString cmakeLog = dir.filePath(u"cmake.log"_s);
    const QString programLog = dir.filePath(u"program.log"_s);
    QVERIFY(writeShellScript(dir.filePath(u"bin/cmake"_s), "echo \"$*\" >> '" + cmakeLog.toUtf8() + "'\n"));
    QVERIFY(writeShellScript(build + u"/app/quarlen-search"_s,
                        "echo \"$*\" > '" + programLog.toUtf8() + "'\nexit " + QByteArray::number(exitCode) + "\n"));

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, dir.filePath(u"bin"_s) + u':' + environment.value(u"PATH"_s));
    environment.insert(u"QUARLEN_BUILD_DIR"_s, build);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(u"bash"_s, QStringList{QStringLiteral(QUARLEN_SOURCE_DIR "/tools/run.sh")} + arguments);
    QVERIFY(run.waitForFinished(50000));
    const QByteArray said = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit, said.constData());
    QVERIFY2(run.exitCode() == exitCode, said.constData());

    // Configured, then the three targets built, and nothing else.
    const QStringList calls = lines(cmakeLog);
    QCOMPARE(calls.size(), 2);
    QVERIFY2(calls.at(0).startsWith(u"-S "_s), qPrintable(calls.at(0)));
    QVERIFY2(calls.at(1).startsWith(u"--build "_s + build), qPrintable(calls.at(1)));
    QVERIFY2(calls.at(1).endsWith(u" --target quarlen-search mas-substitute quarlen_corpus_db"_s),
             qPrintable(calls.at(1)));

    // The program ran, with the choice; the script started no service (there
    // is none in this build folder to start).
    QCOMPARE(lines(programLog).value(0), programArguments);
}

QTEST_GUILESS_MAIN(tst_RunScript)
#include "tst_runscript.moc"
