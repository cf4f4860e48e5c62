// "Load Pearl List", "Save Pearl List" and "Save Pearl List As" of the main
// window, through its file dialog, against the substitute service serving
// the shipped corpus.

#include "CorpusWindow.h"
#include "ScriptedFileDialog.h"
#include "SessionStart.h"
#include "UiTestSupport.h"

#include "support/ScriptedInteraction.h"
#include "support/SubstituteService.h"
#include "ui/FormMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

using Mode = Desktop::FileMode;
using Message = ScriptedInteraction::Message;

namespace {

// The compiler joins the macro and the text after it, so QUARLEN_SOURCE_DIR has to expand to a
// plain string literal. The tests that load this file expect eight pearls from it.
const QString kSample = QStringLiteral(QUARLEN_SOURCE_DIR "/data/hot-start-acl.ris");

// Records are numbered from 1 to Count() inclusive, hence the start at 1 and the `<=`. The keys
// come back in chain order; the save-and-reload test sorts both of its lists because it compares
// which pearls there are, not their order.
QStringList pearlPKs(const MASCitationChain &chain)
{
    QStringList PKs;
    for (qint32 i = 1; i <= chain.Count(); ++i) {
        if (chain.GetRecord(i).IsPearl)
            PKs.append(chain.GetRecord(i).PK);
    }
    return PKs;
}

// Reads in binary mode, so the \r\n line ends that the tests look for stay as written. A file that
// cannot be opened gives a null array, which compares equal to an empty one, so a missing file and
// an empty file look the same to a caller.
QByteArray contents(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// A failed QVERIFY or QCOMPARE returns from this helper alone: the calling test is marked as
// failed but runs on. The destructor of `out` closes the file, so the bytes are on disk before a
// load reads them.
void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), qint64(bytes.size()));
}

} // namespace

// The service lives for the whole run, while the window, its scripted file dialog and the folder
// are made anew for each test. A test queues file names in m_req->answers, triggers a menu action
// and then reads m_req->shown, m_ui.messages, the chain and the disk. An empty queue means that
// the dialog is cancelled, so names have to be queued before the trigger.
class tst_PearlListFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_service.reset(); }
    void init();
    void cleanup();

    void loadResolvesTheHotStartSample();
    void cancelledLoadChangesNothing();
    void unloadableFileKeepsTheChain_data();
    void unloadableFileKeepsTheChain();
    void saveAsksOnlyWhenNoFileIsRemembered();
    void saveAsAlwaysAsksFromTheRememberedFile();
    void cancelledSaveWritesNothing_data();
    void cancelledSaveWritesNothing();
    void failedSaveReportsAndKeepsUnsaved_data();
    void failedSaveReportsAndKeepsUnsaved();
    void savedListLoadsBackToTheSamePearls();
    void theRealDialogSavesAndLoads();
    void closeDuringALoadWaitsForItsEnd();
    void savePearlWritesXmlThroughTheDialogAsLastSetUp();
    void longFailureListGoesToTheBoxDetails();
    void theFolderOfTheLastListIsRemembered();
    void fileGoneAfterTheCheckStillLoads_data();
    void fileGoneAfterTheCheckStillLoads();

private:
    // Three articles, the first and the third pearls, lists rebuilt.
    void buildSmallChain();
    void saveAs(const QString &file);
    QList<Message> messagesTitled(const QString &title) const;

    std::unique_ptr<SubstituteService> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FormMain> m_form;
    const UiTest::WindowControls &ui() const { return UiTest::controls(*m_form); }
    std::unique_ptr<UiTest::ScriptedFileDialog> m_req;
    // The window is given the address of this object, so init() empties it by assignment and the
    // address stays the same from test to test.
    ScriptedInteraction m_ui;
};

// The settings are isolated before the first window exists, because a window hands its last list
// folder on to the next one through stored state. If a check fails here, Qt Test skips the test
// functions, so they do not run against a service that failed to start.
void tst_PearlListFiles::initTestCase()
{
    UiTest::isolateSettings();
    m_service = UiTest::startCorpusService();
    QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
}

// Runs before each test function and each data row. The recorded messages are cleared before the
// window gets the pointer to them, and the scripted dialog can be built only once the window
// exists, as it takes a reference to it.
void tst_PearlListFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ui = ScriptedInteraction();
    m_form = std::make_unique<FormMain>();
    m_form->Form_Load();
    // From here on the window's messages are recorded in m_ui. A real message box would block the
    // trigger of the command that raised it until somebody pressed a button.
    UiTest::desktopOf(*m_form).messages = &m_ui;
    m_req = std::make_unique<UiTest::ScriptedFileDialog>(*m_form);
    UiTest::startColdSession(*m_form);
}

// The window goes first, while the scripted dialog and the folder it worked with still exist.
// Plain member destruction would end the dialog before the window, since members are destroyed in
// reverse order of declaration.
void tst_PearlListFiles::cleanup()
{
    m_form.reset();
    m_req.reset();
    m_dir.reset();
}

// Gives records 1 to 3 with the keys 101 to 103. Article 102 stays an ordinary record, so a test
// can check that a save leaves it out, and can later turn it into a pearl to make the list differ
// from a file already saved.
void tst_PearlListFiles::buildSmallChain()
{
    MASCitationChain &chain = m_form->Chain();
    UiTest::add(chain, {u"101"_s, u"On graphs"_s, u"Lee"_s, u"2001"_s, 4, u"Graph Journal"_s});
    UiTest::add(chain, {u"102"_s, u"On trees"_s, u"Kim"_s, u"2002"_s, 1, u"Tree Journal"_s});
    // The ampersand is there for the XML test, which expects it to be written as an entity. The
    // empty last field gives one pearl without a source name.
    UiTest::add(chain, {u"103"_s, u"On forests & woods"_s, u"Park"_s, u"2003"_s, 0, QString()});
    ChainBuilder::setPearl(chain, 1);
    ChainBuilder::setPearl(chain, 3);
    m_form->RefreshChainLists();
}

// Saves through the menu action, as a user would, so the file becomes the remembered one and
// m_req->shown grows by one entry. Tests that count dialogs have to allow for it. The closing
// check returns from this helper alone if it fails.
void tst_PearlListFiles::saveAs(const QString &file)
{
    m_req->answers.enqueue(file);
    ui().mExportRISAs->trigger();
    QCOMPARE(m_form->PearlListFileName(), file);
}

// Keeps the order in which the messages came and returns an empty list when none has the title.
// Callers that print the first match use value(0), which yields a default Message in that case,
// where first() would need an entry.
QList<Message> tst_PearlListFiles::messagesTitled(const QString &title) const
{
    QList<Message> titled;
    for (const Message &message : m_ui.messages) {
        if (message.title == title)
            titled.append(message);
    }
    return titled;
}

// The state before the load is made unlike the one expected after it: another chain, another
// remembered file and disabled lists. What the checks find at the end must therefore come from the
// load.
void tst_PearlListFiles::loadResolvesTheHotStartSample()
{
    buildSmallChain();
    const QString remembered = m_dir->filePath(u"small.ris"_s);
    saveAs(remembered);
    for (DetailListView *list : {ui().CitedList, ui().PearlList, ui().CitingList})
        list->setEnabled(false); // as "New Pearl List" leaves them

    // Joined by && at each added pearl, so one moment at which the commands were enabled, or no
    // operation was reported, turns the flag false for good.
    bool commandsHeldDuringLoad = true;
    connect(&m_form->Chain(), &MASCitationChain::PearlAdded, m_form.get(), [&] {
        commandsHeldDuringLoad = commandsHeldDuringLoad && m_form->operationRunning()
            && !ui().mImportRIS->isEnabled() && !ui().mExportRIS->isEnabled();
    });

    m_req->answers.enqueue(kSample);
    // The trigger returns when the load has ended, so the checks below need no waiting. The load
    // does process events on the way, which is why the commands must be held disabled meanwhile.
    ui().mImportRIS->trigger();

    // One dialog came from saveAs() above and one from the load, which makes two.
    QCOMPARE(m_req->shown.size(), 2);
    QCOMPARE(m_req->shown.last().title, u"Load Pearl List"_s);
    QCOMPARE(m_req->shown.last().mode, Mode::Open);
    // "Load Pearl List" offers no name even though small.ris is remembered; "Save Pearl List As"
    // would offer it.
    QCOMPARE(m_req->shown.last().fileName, QString());

    // The small chain is gone; the eight ACL papers are the pearls, with
    // their references and citing papers around them.
    const MASCitationChain &chain = m_form->Chain();
    // FindIndex() gives 0 when nothing matches, which cannot be mistaken for a record because the
    // numbering starts at 1.
    QCOMPARE(chain.FindIndex(u"102"_s, QString(), u"On trees"_s), 0);
    QCOMPARE(pearlPKs(chain).size(), 8);
    QCOMPARE(ui().PearlRows->rowCount(), 8);
    QVERIFY(ui().CitedRows->rowCount() > 0);
    QVERIFY(ui().CitingRows->rowCount() > 0);
    QVERIFY2(messagesTitled(u"ZRM Import"_s).isEmpty(), qPrintable(messagesTitled(u"ZRM Import"_s).value(0).text));
    QVERIFY(messagesTitled(u"Load Pearl List"_s).isEmpty());

    // The window after the load.
    QVERIFY(commandsHeldDuringLoad);
    QVERIFY(!m_form->operationRunning());
    QVERIFY(ui().mImportRIS->isEnabled());
    for (DetailListView *list : {ui().CitedList, ui().PearlList, ui().CitingList})
        QVERIFY(list->isEnabled());
    QCOMPARE(m_form->SelectedIndex(), 1);
    QVERIFY(chain.GetRecord(1).IsPearl);
    QCOMPARE(ui().IDNum[0]->text(), chain.GetRecord(1).PK);
    QVERIFY(!ui().mAddPearl->isEnabled()); // the selected article is a pearl
    QVERIFY(ui().mRemovePearl->isEnabled());
    QCOMPARE(m_form->windowTitle(), FormMain::windowCaption());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A loaded list counts as unsaved although it came from a file, and the load does not become
    // the remembered file. A following "Save Pearl List" would still write to small.ris, not over
    // the sample.
    QVERIFY(m_form->Unsaved());
    QCOMPARE(m_form->PearlListFileName(), remembered);
}

// Record 3 is selected rather than record 1, because a finished load leaves record 1 selected. A
// cancelled load that reset the selection would thus be noticed. The records are compared as full
// copies taken beforehand.
void tst_PearlListFiles::cancelledLoadChangesNothing()
{
    buildSmallChain();
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 3));
    QCOMPARE(m_form->SelectedIndex(), 3);
    const QList<ArticleRecord> before = ChainBuilder::records(m_form->Chain());
    const QString summary = ui().IDNum[0]->text();

    ui().mImportRIS->trigger(); // no answer: cancelled

    QCOMPARE(m_req->shown.size(), 1);
    QCOMPARE(ChainBuilder::records(m_form->Chain()), before);
    QCOMPARE(ui().PearlRows->rowCount(), 2);
    QCOMPARE(m_form->SelectedIndex(), 3);
    QCOMPARE(ui().IDNum[0]->text(), summary);
    QVERIFY(m_ui.messages.isEmpty());
}

// Null and empty bytes mean different things here: QByteArray() writes no file at all, while
// QByteArray("") is empty but not null and creates a file of zero bytes. A name ending in a slash
// asks for a folder instead.
void tst_PearlListFiles::unloadableFileKeepsTheChain_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written to `name` unless it is a folder or missing
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << u"gone.ris"_s << QByteArray() << u"cannot be opened"_s;
    QTest::newRow("folder") << u"folder.ris/"_s << QByteArray() << u"cannot be opened"_s;
    QTest::newRow("empty file") << u"empty.ris"_s << QByteArray("") << u"is empty"_s;
    QTest::newRow("text without records") << u"notes.txt"_s
                                          << QByteArray("Dear reader,\r\nthis holds no TY line at its start.\r\n")
                                          << u"holds no RIS record"_s;
    // The data holds zero bytes, so its length has to be passed along. The array has 19 bytes with
    // the terminator, and sizeof minus 1 gives the 18 wanted; a constructor that looked for the
    // terminator would stop after the first 8.
    static const char picture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe";
    QTest::newRow("binary") << u"picture.png"_s << QByteArray(picture, sizeof picture - 1)
                            << u"holds no RIS record"_s;
}

void tst_PearlListFiles::unloadableFileKeepsTheChain()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString file = m_dir->filePath(name);
    if (name.endsWith(u'/')) {
        QVERIFY(QDir().mkpath(file));
        // Drops the slash that marked the row as a folder. The dialog then answers with a plain
        // path, and the message is searched for that same path.
        file.chop(1);
    } else if (!bytes.isNull()) {
        writeFile(file, bytes);
    }
    buildSmallChain();
    // The old chain has to survive a rejected file, so the file must be checked before the chain
    // is cleared. This copy shows whether that order is kept: with the clearing first, the
    // comparison below would find an empty chain.
    const QList<ArticleRecord> before = ChainBuilder::records(m_form->Chain());

    m_req->answers.enqueue(file);
    ui().mImportRIS->trigger();

    QCOMPARE(m_ui.messages.size(), 1);
    const Message &message = m_ui.messages.first();
    QCOMPARE(message.title, u"Load Pearl List"_s);
    QVERIFY2(message.text.contains(QDir::toNativeSeparators(file)), qPrintable(message.text));
    QVERIFY2(message.text.contains(reason), qPrintable(message.text));
    QCOMPARE(ChainBuilder::records(m_form->Chain()), before);
    QCOMPARE(ui().PearlRows->rowCount(), 2);
    QVERIFY(!m_form->operationRunning());
    QVERIFY(ui().mImportRIS->isEnabled());
    // A null override cursor means that each wait cursor set during the attempt was taken back, on
    // the failing path as well.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// Runs two saves in a row. The first has no remembered file and must ask; the second must go to
// the same file in silence, which shows as a dialog count that stays at 1.
void tst_PearlListFiles::saveAsksOnlyWhenNoFileIsRemembered()
{
    buildSmallChain();
    const QString file = m_dir->filePath(u"pearls.ris"_s);
    m_req->answers.enqueue(file);
    ui().mExportRIS->trigger();

    QCOMPARE(m_req->shown.size(), 1);
    QCOMPARE(m_req->shown.first().title, u"Save Pearl List As"_s);
    QCOMPARE(m_req->shown.first().mode, Mode::Save);
    QCOMPARE(m_req->shown.first().fileName, QString());
    QCOMPARE(m_form->PearlListFileName(), file);
    QVERIFY(!m_form->Unsaved());
    QByteArray saved = contents(file);
    // The line break in front ties the tag to the start of a line, so the count is the number of
    // complete records: 2 for the pearls 101 and 103, and 3 once 102 has joined them.
    QCOMPARE(saved.count("\r\nER - \r\n"), 2);
    QVERIFY(saved.startsWith("TY - \r\nAN - MAS:101\r\nAU - Lee\r\n"));
    QVERIFY(saved.contains("AN - MAS:103\r\n"));
    QVERIFY(!saved.contains("MAS:102"));

    // The next save writes the grown list to the same file without asking.
    ChainBuilder::setPearl(m_form->Chain(), 2);
    m_form->RefreshChainLists();
    QVERIFY(m_form->Unsaved());
    ui().mExportRIS->trigger();
    QCOMPARE(m_req->shown.size(), 1);
    saved = contents(file);
    QCOMPARE(saved.count("\r\nER - \r\n"), 3);
    QVERIFY(saved.contains("AN - MAS:102\r\n"));
    QVERIFY(!m_form->Unsaved());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(m_ui.messages.isEmpty());
}

// Saves to first.ris, then to second.ris with the pearls unchanged, so both files must hold the
// same bytes. The second dialog has to start from the first name, and the remembered file has to
// move on to the second.
void tst_PearlListFiles::saveAsAlwaysAsksFromTheRememberedFile()
{
    buildSmallChain();
    const QString first = m_dir->filePath(u"first.ris"_s);
    const QString second = m_dir->filePath(u"second.ris"_s);
    saveAs(first);
    QCOMPARE(m_req->shown.last().fileName, QString());

    m_form->RefreshChainLists();
    saveAs(second);
    QCOMPARE(m_req->shown.size(), 2);
    QCOMPARE(m_req->shown.last().title, u"Save Pearl List As"_s);
    QCOMPARE(m_req->shown.last().mode, Mode::Save);
    QCOMPARE(m_req->shown.last().fileName, first);
    QCOMPARE(contents(second), contents(first));
    QVERIFY(!m_form->Unsaved());

    // "Save Pearl List" now writes the new file.
    ChainBuilder::setPearl(m_form->Chain(), 2);
    // The lists are not rebuilt after setPearl() here, and article 102 is still expected in the
    // file. The save thus has to take its pearls from the chain, not from the rows shown.
    ui().mExportRIS->trigger();
    QCOMPARE(m_req->shown.size(), 2);
    QVERIFY(contents(second).contains("MAS:102"));
    QVERIFY(!contents(first).contains("MAS:102"));
}

// "Save" with a file remembered has no row, because it shows no dialog that could be cancelled.
void tst_PearlListFiles::cancelledSaveWritesNothing_data()
{
    QTest::addColumn<bool>("saveAs");
    QTest::addColumn<bool>("remembered");
    QTest::newRow("Save, no file remembered") << false << false;
    QTest::newRow("Save As, no file remembered") << true << false;
    QTest::newRow("Save As, a file remembered") << true << true;
}

void tst_PearlListFiles::cancelledSaveWritesNothing()
{
    QFETCH(bool, saveAs);
    QFETCH(bool, remembered);
    buildSmallChain();
    const QString file = m_dir->filePath(u"kept.ris"_s);
    if (remembered) {
        // The fetched flag `saveAs` hides the method of the same name, so the call needs `this->`.
        // Marking article 102 afterwards makes the chain differ from the file, and a write despite
        // the cancel would change its bytes.
        this->saveAs(file);
        ChainBuilder::setPearl(m_form->Chain(), 2);
        m_form->RefreshChainLists();
    }
    // The folder listing catches a file created under an unexpected name; the byte comparison
    // catches a rewrite of kept.ris. When no file is remembered, `before` is empty because
    // kept.ris does not exist.
    const QStringList filesBefore = QDir(m_dir->path()).entryList(QDir::Files);
    const QByteArray before = contents(file);
    const qsizetype shownBefore = m_req->shown.size();

    (saveAs ? ui().mExportRISAs : ui().mExportRIS)->trigger(); // no answer: cancelled

    QCOMPARE(m_req->shown.size(), shownBefore + 1);
    QCOMPARE(m_req->shown.last().fileName, remembered ? file : QString());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), filesBefore);
    QCOMPARE(contents(file), before);
    QVERIFY(m_form->Unsaved());
    QCOMPARE(m_form->PearlListFileName(), remembered ? file : QString());
    QVERIFY(m_ui.messages.isEmpty());
}

// Three rows choose a target through "Save As". The last one uses plain "Save" and puts a folder
// in the place of the remembered file, so the failure comes without a dialog. The row without
// pearls names a writable target and must be reported as a failure all the same.
void tst_PearlListFiles::failedSaveReportsAndKeepsUnsaved_data()
{
    QTest::addColumn<QString>("target"); // relative to the test folder
    QTest::addColumn<bool>("pearls");
    QTest::addColumn<bool>("saveAs"); // else "Save Pearl List" with the target remembered
    QTest::newRow("folder chosen as the file") << u"folder"_s << true << true;
    QTest::newRow("folder that does not exist") << u"no/such/folder/pearls.ris"_s << true << true;
    QTest::newRow("no pearls") << u"empty.ris"_s << false << true;
    QTest::newRow("remembered file became a folder") << u"first.ris"_s << true << false;
}

void tst_PearlListFiles::failedSaveReportsAndKeepsUnsaved()
{
    QFETCH(QString, target);
    QFETCH(bool, pearls);
    QFETCH(bool, saveAs);
    buildSmallChain();
    const QString first = m_dir->filePath(u"first.ris"_s);
    // Each row starts with a good save, so there is a remembered name that the failure must not
    // replace and, in the "Save As" rows, a file that it must leave as it was.
    this->saveAs(first);
    const QByteArray firstSaved = contents(first);
    QVERIFY(QDir().mkpath(m_dir->filePath(u"folder"_s)));
    const QString file = m_dir->filePath(target);
    if (!pearls) {
        ChainBuilder::setPearl(m_form->Chain(), 1, false);
        ChainBuilder::setPearl(m_form->Chain(), 3, false);
    }
    if (!saveAs) {
        // A folder of the same name cannot be opened for writing, so the save fails although the
        // remembered path still exists.
        QVERIFY(QFile::remove(first));
        QVERIFY(QDir().mkpath(first));
    }
    m_form->RefreshChainLists();
    const qsizetype shownBefore = m_req->shown.size();

    if (saveAs) {
        m_req->answers.enqueue(file);
        ui().mExportRISAs->trigger();
        QCOMPARE(m_req->shown.size(), shownBefore + 1);
    } else {
        ui().mExportRIS->trigger();
        QCOMPARE(m_req->shown.size(), shownBefore);
    }

    QCOMPARE(m_ui.messages.size(), 1);
    const Message &message = m_ui.messages.first();
    QCOMPARE(message.text, u"Export failed"_s);
    QCOMPARE(message.title, u"Quarlen Search"_s);
    QCOMPARE(message.icon, UserInteraction::Icon::Error);
    QCOMPARE(message.buttons, UserInteraction::Buttons::Ok);
    QVERIFY(m_form->Unsaved());
    QCOMPARE(m_form->PearlListFileName(), first);
    // In the remaining row first.ris is a folder by now and has no bytes to compare.
    if (saveAs)
        QCOMPARE(contents(first), firstSaved);
    if (!pearls) // an empty Pearl List still gives its (empty) file
        QCOMPARE(contents(file), QByteArray());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

// The sample is resolved against the service, saved, and the saved file is loaded in its turn. The
// saved form must therefore carry enough to find the same eight articles again. Both key lists are
// sorted, so a changed order is accepted.
void tst_PearlListFiles::savedListLoadsBackToTheSamePearls()
{
    m_req->answers.enqueue(kSample);
    ui().mImportRIS->trigger();
    const QStringList loaded = pearlPKs(m_form->Chain());
    QCOMPARE(loaded.size(), 8);

    const QString file = m_dir->filePath(u"acl.ris"_s);
    saveAs(file);
    QVERIFY(!m_form->Unsaved());
    m_req->answers.enqueue(file);
    ui().mImportRIS->trigger();

    QStringList reloaded = pearlPKs(m_form->Chain());
    QStringList expected = loaded;
    reloaded.sort();
    expected.sort();
    QCOMPARE(reloaded, expected);
    QCOMPARE(ui().PearlRows->rowCount(), 8);
    QVERIFY(m_form->Unsaved());
    QCOMPARE(m_form->PearlListFileName(), file);
    QVERIFY(messagesTitled(u"ZRM Import"_s).isEmpty());
}

// Without a runner the commands show Req itself; it is answered from inside
// its own event loop.
void tst_PearlListFiles::theRealDialogSavesAndLoads()
{
    // Without a chooser the window runs its own QFileDialog, which blocks inside the trigger. Each
    // answer is therefore queued with a zero timer before the trigger and is delivered by the
    // event loop of the dialog.
    UiTest::desktopOf(*m_form).fileChooser = nullptr;
    QFileDialog *req = ui().Req;
    buildSmallChain();
    const QString chosen = m_dir->filePath(u"chosen"_s);
    // The target exists already, so a dialog that confirmed replacements would stop to ask. The
    // save must go through, and the earlier text must be gone afterwards.
    writeFile(chosen + u".ris"_s, "an earlier file\r\n");

    bool asSave = false;
    bool asksBeforeReplacing = true;
    QTimer::singleShot(0, req, [&] {
        asSave = req->isVisible() && req->acceptMode() == QFileDialog::AcceptSave;
        asksBeforeReplacing = !req->testOption(QFileDialog::DontConfirmOverwrite);
        req->selectFile(chosen);
        // accept() is protected in QFileDialog but public in QDialog, so the cast makes the call
        // possible. As the method is virtual, the version of QFileDialog still runs.
        static_cast<QDialog *>(req)->accept(); // QFileDialog::accept() checks the name
    });
    ui().mExportRIS->trigger();
    QVERIFY(asSave);
    QVERIFY(!asksBeforeReplacing);
    QCOMPARE(m_form->PearlListFileName(), chosen + u".ris"_s); // the default extension
    QVERIFY(contents(chosen + u".ris"_s).startsWith("TY - \r\nAN - MAS:101\r\n"));

    // "Load Pearl List" opens with an empty file name; cancelling keeps all.
    const QList<ArticleRecord> before = ChainBuilder::records(m_form->Chain());
    QString title;
    // Starts with a text that cannot come from the dialog. If the name field were not found, the
    // value would stay "unread" and the comparison with an empty string would fail.
    QString startName = u"unread"_s;
    bool asOpen = false;
    QTimer::singleShot(0, req, [&] {
        title = req->windowTitle();
        asOpen = req->acceptMode() == QFileDialog::AcceptOpen && req->fileMode() == QFileDialog::ExistingFile;
        if (auto *nameField = req->findChild<QLineEdit *>(u"fileNameEdit"_s))
            startName = nameField->text();
        req->reject();
    });
    ui().mImportRIS->trigger();
    QCOMPARE(title, u"Load Pearl List"_s);
    QVERIFY(asOpen);
    QCOMPARE(startName, QString());
    QCOMPARE(ChainBuilder::records(m_form->Chain()), before);
    QVERIFY(m_ui.messages.isEmpty());
}

// The load lets events through; a close request and a second load meanwhile
// must neither break it nor be lost.
void tst_PearlListFiles::closeDuringALoadWaitsForItsEnd()
{
    const QString saved = m_dir->filePath(u"on-close.ris"_s);
    // The answers are used in order: the sample for the load, then on-close.ris for the save that
    // the close leads to. A second load let through by mistake would take the second name and show
    // up in the dialog count.
    m_req->answers << kSample << saved;
    bool tried = false;
    bool closedAtOnce = true;
    connect(&m_form->Chain(), &MASCitationChain::PearlAdded, m_form.get(), [&] {
        // std::exchange() returns the old value and sets the flag, so the first pearl gets past
        // this line and the seven after it return at once.
        if (std::exchange(tried, true))
            return;
        closedAtOnce = m_form->close();
        ui().mImportRIS->trigger();
    });

    ui().mImportRIS->trigger();
    QVERIFY(tried);
    // close() returning false means that the window refused the close event for now; the request
    // is expected to take effect after the load.
    QVERIFY(!closedAtOnce);
    QCOMPARE(m_req->shown.size(), 1); // the second load was not started
    QCOMPARE(pearlPKs(m_form->Chain()).size(), 8);

    // Once the load has ended the close goes on: asked, answered Yes, saved.
    QTRY_VERIFY(!m_form->isVisible());
    UiTest::rearmEventLoops();
    QCOMPARE(messagesTitled(u"Quarlen Search"_s).size(), 1);
    QCOMPARE(m_ui.messages.last().text, u"Save Bibliography before closing?"_s);
    QCOMPARE(m_req->shown.size(), 2);
    QCOMPARE(contents(saved).count("\r\nER - \r\n"), 8);
}

// SavePearl() asks through the dialog as it was last set up, so the "Save Pearl List As" title and
// the remembered name appear again. The file written is the one chosen there, and the name passed
// in is not used when an answer is given.
void tst_PearlListFiles::savePearlWritesXmlThroughTheDialogAsLastSetUp()
{
    buildSmallChain();
    const QString remembered = m_dir->filePath(u"pearls.ris"_s);
    saveAs(remembered);
    const QString xml = m_dir->filePath(u"pearls.xml"_s);
    m_req->answers.enqueue(xml);
    QVERIFY(m_form->SavePearl(u"unused.xml"_s));

    QCOMPARE(m_req->shown.size(), 2);
    QCOMPARE(m_req->shown.last().title, u"Save Pearl List As"_s);
    QCOMPARE(m_req->shown.last().mode, Mode::Save);
    QCOMPARE(m_req->shown.last().fileName, remembered);
    const QByteArray written = contents(xml);
    QVERIFY(written.startsWith("<WOSRECORDS>\r\n<RECORD><PUBTYPE>"));
    QCOMPARE(written.count("<RECORD>"), 2);
    QVERIFY(written.contains("<TITLE>On forests &amp; woods</TITLE>"));
    QVERIFY(!QFile::exists(m_dir->filePath(u"unused.xml"_s)));
    QCOMPARE(m_form->PearlListFileName(), remembered); // not a Pearl List save

    // The queue is empty by now, so the dialog is cancelled; the call must return false and create
    // nothing.
    QVERIFY(!m_form->SavePearl(xml + u"2"_s)); // cancelled
    QVERIFY(!QFile::exists(xml + u"2"_s));
    QVERIFY(m_ui.messages.isEmpty());
}

// A load with more unresolved records than the closing message shows: the
// message box names the first ones, and its details hold them all.
void tst_PearlListFiles::longFailureListGoesToTheBoxDetails()
{
    QByteArray bytes;
    // Thirty records that the corpus cannot resolve, numbered so that the message can be checked
    // at its start, at its cut and at its end.
    for (int i = 1; i <= 30; ++i)
        bytes += "TY  - JOUR\nAU  - Nobody, N.\nTI  - No such paper " + QByteArray::number(i) + "\nER  - \n";
    const QString file = m_dir->filePath(u"unknown.ris"_s);
    writeFile(file, bytes);
    UiTest::desktopOf(*m_form).messages = nullptr; // the real message box

    QStringList texts;
    QStringList details;
    // The real box blocks the trigger, so a repeating timer looks for it every 10 ms from inside
    // the event loop of the box. Text and details are read before the click, because the click
    // closes the box.
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, m_form.get(), [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts.append(box->text());
            details.append(box->detailedText());
            box->button(QMessageBox::Ok)->click();
        }
    });
    closer.start();
    m_req->answers.enqueue(file);
    ui().mImportRIS->trigger();
    closer.stop();

    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(u"Import of the following 30 articles failed:  NOBODY,  No such paper 1; "
                                      " NOBODY,  No such paper 2; "_s),
             qPrintable(texts.first()));
    // Of 30 failures the text names 20 and counts the other 10. Paper 21 is thus the first one
    // missing from the text, while the details hold all 30.
    QVERIFY2(texts.first().endsWith(u"... and 10 more, all of them listed under \"Show Details...\"."_s),
             qPrintable(texts.first()));
    QVERIFY(!texts.first().contains(u"paper 21;"_s));
    const QStringList lines = details.first().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 30);
    // (six-character prefixes: the surname and the title start with a blank)
    QCOMPARE(lines.first(), u" NOBODY,  No such paper 1;"_s);
    QCOMPARE(lines.last(), u" NOBODY,  No such paper 30;"_s);
}

namespace {

// canonicalPath() resolves symbolic links, so a temporary folder reached through a link still
// compares equal. It gives an empty string for a folder that does not exist.
QString startFolder(const FormMain &form)
{
    return QDir(UiTest::controls(form).Req->directory().absolutePath()).canonicalPath();
}

// The folder a window starts its file dialog in, as the next run would.
QString nextRunStartFolder()
{
    // This window is made while the test's own window is still open, so the folder must have been
    // stored at the save or load itself and not at closing time.
    FormMain next;
    next.Form_Load();
    return startFolder(next);
}

} // namespace

// Saving, then loading elsewhere: the file dialog starts in the folder of
// the list last saved or loaded, in this run and the next; a folder that has
// gone since is forgotten.
void tst_PearlListFiles::theFolderOfTheLastListIsRemembered()
{
    QVERIFY(QDir(m_dir->path()).mkpath(u"saved"_s));
    QVERIFY(QDir(m_dir->path()).mkpath(u"loaded"_s));
    const QString savedFolder = QDir(m_dir->filePath(u"saved"_s)).canonicalPath();
    const QString loadedFolder = QDir(m_dir->filePath(u"loaded"_s)).canonicalPath();

    buildSmallChain();
    saveAs(savedFolder + u"/small.ris"_s);
    QCOMPARE(startFolder(*m_form), savedFolder);
    QCOMPARE(nextRunStartFolder(), savedFolder);

    const QString list = loadedFolder + u"/one.ris"_s;
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("TY  - JOUR\r\nTI  - Bidirectional Phrase-based Statistical Machine Translation\r\nER  - \r\n");
    file.close();
    m_req->answers.enqueue(list);
    ui().mImportRIS->trigger();
    QCOMPARE(startFolder(*m_form), loadedFolder);
    QCOMPARE(nextRunStartFolder(), loadedFolder);

    // With the last folder gone, the next window falls back to the current directory. It does not
    // go back to the "saved" folder, although that one still exists.
    QVERIFY(QDir(loadedFolder).removeRecursively());
    QCOMPARE(nextRunStartFolder(), QDir::current().canonicalPath());
}

void tst_PearlListFiles::fileGoneAfterTheCheckStillLoads_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("removed") << u"remove"_s;
    QTest::newRow("replaced by another file") << u"replace"_s;
    QTest::newRow("made unreadable") << u"chmod"_s;
}

// The file checked is the file loaded: whatever happens to the file once
// the chain is cleared, the load reads what was chosen.
void tst_PearlListFiles::fileGoneAfterTheCheckStillLoads()
{
    // `change` picks what happens to the file at the moment the chain is cleared, which lies after
    // the check of the file and before its records are resolved. Content read again from the path
    // after that point would be missing, wrong or unreadable.
    QFETCH(QString, change);
    const QString file = m_dir->filePath(u"treebank.ris"_s);
    writeFile(file, "TY  - JOUR\r\nAU  - Marcus, Mitchell P.\r\nTI  - Building a Large Annotated Corpus of "
                    "English: the Penn Treebank\r\nER  - \r\n");
    const QString other = m_dir->filePath(u"other.ris"_s);
    writeFile(other, "TY  - CONF\r\nAU  - Papineni, Kishore\r\nTI  - BLEU: a Method for Automatic "
                     "Evaluation of Machine Translation\r\nER  - \r\n");
    buildSmallChain();

    int cleared = 0;
    // Connected after buildSmallChain(), so the count starts at the load. A count of exactly 1
    // also proves that the change to the file was really made.
    connect(&m_form->Chain(), &MASCitationChain::cleared, m_form.get(), [&] {
        ++cleared;
        // std::rename() takes the place of an existing file on POSIX systems, where
        // QFile::rename() would refuse. A failed check in here returns from the lambda alone, and
        // the load goes on.
        if (change == u"remove"_s)
            QVERIFY(QFile::remove(file));
        else if (change == u"replace"_s)
            QVERIFY(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()) == 0);
        else
            QVERIFY(QFile::setPermissions(file, QFileDevice::Permissions()));
    });
    m_req->answers.enqueue(file);
    ui().mImportRIS->trigger();

    QCOMPARE(cleared, 1);
    for (const Message &message : m_ui.messages)
        QVERIFY2(message.title != u"Load Pearl List"_s && message.title != u"ZRM Import"_s, qPrintable(message.text));
    const QStringList pearls = pearlPKs(m_form->Chain());
    QCOMPARE(pearls.size(), 1);
    // The title tells which file was read: had the replacement been used, the article titled
    // "BLEU" would be the pearl.
    QCOMPARE(m_form->Chain().GetRecord(m_form->Chain().FindIndex(pearls.first(), QString(), QString())).Title,
             u"Building A Large Annotated Corpus Of English: The Penn Treebank"_s);
    QCOMPARE(ui().PearlRows->rowCount(), 1);
}

QTEST_MAIN(tst_PearlListFiles)
#include "tst_pearllistfiles.moc"
