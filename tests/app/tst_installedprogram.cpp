// `cmake --install` into a fresh prefix gives a program that runs without the
// checkout: the program, its service, the corpus database, the desktop entry
// and the icon are there, and the service found relative to the installed
// program answers requests, with the current folder somewhere else.

#include "service/ResultSet.h"
#include "service/ServiceLauncher.h"
#include "service/ServiceLocation.h"
#include "service/ServiceSettings.h"
#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "support/TestSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Qt Test runs initTestCase() first and skips the tests if it fails; they then share the one
// installed tree. installedFiles() runs once for each row of installedFiles_data().
class tst_InstalledProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void desktopEntryStartsTheProgram();
    void installedProgramFindsAndStartsItsService();

private:
    // Filled once by initTestCase() and deleted with the test object.
    QTemporaryDir m_prefix;
};

void tst_InstalledProgram::initTestCase()
{
    isolateTestSettings();
    QVERIFY(m_prefix.isValid());
    QProcess install;
    // Error output is merged in so that readAll() below can show it when the install fails.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(QUARLEN_CMAKE_COMMAND),
                  {u"--install"_s, QStringLiteral(QUARLEN_BINARY_DIR), u"--prefix"_s, m_prefix.path()});
    // False also when cmake could not be started, not only after 60 seconds.
    QVERIFY(install.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash is checked for first.
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAll().constData());
}

void tst_InstalledProgram::installedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QByteArray>("head"); // the file's first bytes

    // The literal is in two pieces because a hex escape takes in every hex digit that follows, and
    // the E of "ELF" is one. "\x89PNG" below needs no split, since P is not a hex digit.
    const QByteArray elf("\x7f" "ELF");
    QTest::newRow("program") << u"bin/quarlen-search"_s << true << elf;
    QTest::newRow("service") << u"libexec/quarlen-search/mas-substitute"_s << true << elf;
    QTest::newRow("corpus database") << u"share/quarlen-search/corpus.sqlite"_s << false
                                     << QByteArray("SQLite format 3");
    QTest::newRow("desktop entry") << u"share/applications/quarlen-search.desktop"_s << false
                                   << QByteArray("[Desktop Entry]");
    QTest::newRow("icon") << u"share/pixmaps/quarlen-search.png"_s << false << QByteArray("\x89PNG");
}

void tst_InstalledProgram::installedFiles()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(QByteArray, head);
    QFile file(QDir(m_prefix.path()).filePath(path));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    // Reads just as many bytes as the row expects, 4 for the program, so a file that is empty or
    // too short fails here as well.
    QCOMPARE(file.read(head.size()), head);
    // Checked both ways: the data files must not be executable.
    QCOMPARE(QFileInfo(file).isExecutable(), executable);
}

void tst_InstalledProgram::desktopEntryStartsTheProgram()
{
    // A desktop entry is close enough to an INI file for QSettings to read its keys.
    QSettings entry(QDir(m_prefix.path()).filePath(u"share/applications/quarlen-search.desktop"_s),
                    QSettings::IniFormat);
    entry.beginGroup(u"Desktop Entry"_s);
    QCOMPARE(entry.value(u"Type"_s).toString(), u"Application"_s);
    QCOMPARE(entry.value(u"Name"_s).toString(), u"Quarlen Search"_s);
    // The installed program and icon by their full paths (this prefix has a
    // blank in it, so the program's path is quoted).
    const QDir prefix(m_prefix.path());
    QCOMPARE(entry.value(u"Exec"_s).toString(), prefix.filePath(u"bin/quarlen-search"_s));
    QCOMPARE(entry.value(u"Icon"_s).toString(), prefix.filePath(u"share/pixmaps/quarlen-search.png"_s));
    // QSettings takes the quotes off a value, so the comparison above cannot show that they are
    // there. The raw line does, and the line break in the expected text also proves that no
    // arguments follow the path.
    QFile raw(entry.fileName());
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains("Exec=\"" + prefix.filePath(u"bin/quarlen-search"_s).toUtf8() + "\"\n"));
    QCOMPARE(entry.value(u"Terminal"_s).toString(), u"false"_s);
}

void tst_InstalledProgram::installedProgramFindsAndStartsItsService()
{
    const QDir prefix(m_prefix.path());
    // The search starts from the installed bin folder, not from the folder of this test program,
    // so the paths compared below must lie in the prefix.
    const ServiceLocation location = ServiceLocation::find(prefix.filePath(u"bin"_s));
    QCOMPARE(location.program, prefix.filePath(u"libexec/quarlen-search/mas-substitute"_s));
    QCOMPARE(location.corpusDatabase, prefix.filePath(u"share/quarlen-search/corpus.sqlite"_s));

    // A new, empty current folder, where a path relative to the checkout would lead nowhere. It is
    // declared before the launcher and so is removed after the launcher is destroyed.
    const QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    ServiceSettings::setDataSource(ServiceSettings::DataSource::AclAnthology);
    ServiceLocation mine = location;
    // Only the data folder is replaced; the program and the corpus database remain the installed
    // ones.
    mine.dataFolder = elsewhere.filePath(u"data"_s);
    ServiceLauncher launcher(mine);
    ServiceSettings::setLocalSearchService(&launcher);
    ScriptedInteraction ui;
    ResultSet results(ui);
    QVERIFY(results.RequestMASRetrieve(SubstituteService::defaultApplicationID(), u"109320040"_s));
    // value(0) gives a default entry when there is none, so an empty answer fails the comparison
    // instead of reading past the end.
    QCOMPARE(results.DecodeResults().value(0).PK, u"109320040"_s);
    // The right record is not enough: a message recorded along the way fails the test too.
    QVERIFY(ui.messages.isEmpty());
    ServiceSettings::setLocalSearchService(nullptr);
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_InstalledProgram)
#include "tst_installedprogram.moc"
