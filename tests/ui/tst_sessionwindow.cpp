// Session › Save Session / Open Session, the autosave and its restore after
// a run that was killed, and the list exports, in the main window against
// the substitute service serving the shipped corpus.

#include "CorpusWindow.h"

#include "chain/ChainSessionFile.h"
#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"
#include "ui/WindowOperationGuard.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace UiTest;

namespace {

// ACL Anthology M91-1021, J93-2004 with its 770 citing papers, A00-2009.
const QString kFirstPearl = u"139110210"_s;
const QString kSecondPearl = u"109320040"_s;
const QString kThirdPearl = u"10020090"_s;

QAction *action(const FormMain &form, const char *name)
{
    return form.findChild<QAction *>(QString::fromLatin1(name));
}

// Adds a pearl as the window's commands do: inside one window operation,
// so that the autosave follows the whole add.
void addPearl(FormMain &form, const QString &pk, UserInteraction &ui)
{
    const WindowOperationGuard operation(form);
    qint32 index = 0;
    qint32 maxCiting = 0;
    form.Chain().AddPearl(index, pk, QString(), maxCiting, ui);
}

// Every cell of the three chain lists as they are shown, list by list.
QList<QStringList> shownLists(const FormMain &form)
{
    const WindowControls &c = controls(form);
    QList<QStringList> lists;
    for (const DetailListView *list : {c.CitedList, c.PearlList, c.CitingList}) {
        QStringList cells;
        for (int column = 0; column < ChainListModel::kColumnCount; ++column)
            cells += shownColumn(list, column);
        lists.append(cells);
    }
    return lists;
}

// Articles 101, 102, ... titled "Article 1", "Article 2", ..., unlinked.
void appendArticles(MASCitationChain &chain, qint32 count)
{
    for (qint32 index = 1; index <= count; ++index)
        ChainBuilder::append(chain, QString::number(100 + index), u"Article %1"_s.arg(index));
}

// A window started with its messages going to `messages`; its data folder
// (the autosave's) is the one HOME names at the start.
std::unique_ptr<FormMain> startWindow(ScriptedInteraction &messages)
{
    auto form = std::make_unique<FormMain>();
    desktopOf(*form).messages = &messages;
    form->Form_Load();
    return form;
}

constexpr const char *kChildVariable = "QUARLEN_SESSION_CRASH_CHILD";

// The child run of killedRunIsRestored: grows a chain by one pearl (the
// autosave follows), then starts adding a large one, says so on standard
// output and waits there, inside the add, until the parent kills it. Left to
// go on, a loaded machine could let it finish the add and end normally
// before the kill.
int runChild()
{
    isolateTestSettings();
    // The data folder the parent looks into afterwards.
    qputenv("HOME", qgetenv("QUARLEN_CHILD_HOME"));
    ServiceSettings::setSearchServiceURL(qEnvironmentVariable("QUARLEN_SERVICE_URL"));
    ServiceSettings::setApplicationID(SubstituteService::defaultApplicationID());
    ScriptedInteraction messages;
    std::unique_ptr<FormMain> form = startWindow(messages);
    startColdSession(*form);
    addPearl(*form, kFirstPearl, messages);
    QObject::connect(&form->Chain(), &MASCitationChain::PearlAdded, [] {
        std::fputs("adding\n", stdout);
        std::fflush(stdout);
        // Returns only when the parent closes its end without killing.
        std::getchar();
    });
    addPearl(*form, kSecondPearl, messages);
    return 3; // not killed in time: the parent reports it
}

} // namespace

class TestSessionWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;
    QTemporaryDir m_files;

private Q_SLOTS:
    void initTestCase()
    {
        isolateSettings();
        m_service = startCorpusService();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }

    void init()
    {
        if (!m_service)
            m_service = startCorpusService();
        QVERIFY(m_service->isRunning());
    }

    void cleanupTestCase() { m_service.reset(); }

    // Grown, saved, the service stopped, opened in another window: the same
    // records, links, history and lists with no request; a pearl added to
    // both afterwards gives the same chain.
    void roundTripWithoutRequests()
    {
        const QString file = m_files.filePath(u"grown.qsession"_s);
        CorpusWindow grown;
        addPearl(*grown.form, kFirstPearl, grown.messages);
        addPearl(*grown.form, kSecondPearl, grown.messages);
        MASCitationChain &original = grown.form->Chain();
        QVERIFY(original.Count() > 500);
        original.SuppressDoc(original.Count(), grown.messages);
        grown.form->RefreshChainLists();
        grown.ui().CitedList->setSort(4, 0);
        grown.ui().CitingList->setSort(2, 1);
        desktopOf(*grown.form).fileChooser = [&](QFileDialog &, Desktop::FileMode mode, const QString &) {
            return mode == Desktop::FileMode::Save ? file : QString();
        };
        action(*grown.form, "mSaveSession")->trigger();
        QVERIFY(QFileInfo(file).isFile());

        m_service.reset(); // no service to answer anything
        CorpusWindow opened;
        desktopOf(*opened.form).fileChooser = [&](QFileDialog &, Desktop::FileMode mode, const QString &) {
            return mode == Desktop::FileMode::Open ? file : QString();
        };
        action(*opened.form, "mOpenSession")->trigger();
        QVERIFY2(opened.messages.messages.isEmpty(), qPrintable(opened.messages.messages.value(0).text));
        QCOMPARE(ChainBuilder::records(opened.form->Chain()), ChainBuilder::records(original));
        QCOMPARE(opened.form->Chain().EventHistory(), original.EventHistory());
        QCOMPARE(opened.ui().CitedList->sortProxy()->sortKey(), 4);
        QCOMPARE(opened.ui().CitingList->sortProxy()->sortOrder(), 1);
        QCOMPARE(shownLists(*opened.form), shownLists(*grown.form));
        QVERIFY(opened.ui().PearlList->isEnabled());

        m_service = startCorpusService();
        QVERIFY(m_service->isRunning());
        addPearl(*grown.form, kThirdPearl, grown.messages);
        addPearl(*opened.form, kThirdPearl, opened.messages);
        QCOMPARE(ChainBuilder::records(opened.form->Chain()), ChainBuilder::records(original));
        QCOMPARE(opened.form->Chain().EventHistory(), original.EventHistory());
    }

    void unopenableSessionKeepsTheChain_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("cut short") << QByteArray("cut") << u"damaged or incomplete"_s;
        QTest::newRow("an RIS file") << QByteArray("TY  - JOUR\r\nER  - \r\n") << u"is not a Quarlen Search session"_s;
        QTest::newRow("missing") << QByteArray() << u"cannot be opened"_s;
    }

    void unopenableSessionKeepsTheChain()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        CorpusWindow window;
        addPearl(*window.form, kFirstPearl, window.messages);
        const QList<ArticleRecord> before = ChainBuilder::records(window.form->Chain());
        const QList<QStringList> lists = shownLists(*window.form);

        const QString file = m_files.filePath(u"unopenable.qsession"_s);
        QFile::remove(file);
        if (bytes == "cut") {
            QString error;
            QVERIFY(ChainSessionFile::save(file, ChainSession::of(window.form->Chain()), error));
            QFile whole(file);
            QVERIFY(whole.resize(whole.size() / 2));
        } else if (!bytes.isEmpty()) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) { return file; };
        action(*window.form, "mOpenSession")->trigger();

        QCOMPARE(window.messages.messages.size(), 1);
        QCOMPARE(window.messages.messages.first().title, u"Open Session"_s);
        QVERIFY2(window.messages.messages.first().text.contains(reason), qPrintable(window.messages.messages.first().text));
        QVERIFY(window.messages.messages.first().text.endsWith(u"The current session is unchanged."_s));
        QCOMPARE(ChainBuilder::records(window.form->Chain()), before);
        QCOMPARE(shownLists(*window.form), lists);
    }

    // The deletes made before an open belong to the chain that was
    // replaced: Undo has nothing to take back in the opened one, whose own
    // deletes stay.
    void openedSessionHasNothingToUndo()
    {
        CorpusWindow window;
        MASCitationChain &chain = window.form->Chain();
        appendArticles(chain, 4);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::linkCitedBy(chain, 3, 1);
        ChainBuilder::linkCitedBy(chain, 4, 1);
        window.form->RefreshChainLists();
        clickRow(window.ui().CitedList, rowOf(*window.ui().CitedRows, 3));
        QTest::keyClick(window.ui().CitedList, Qt::Key_Delete);
        QVERIFY(chain.GetRecord(3).Suppressed);
        QVERIFY(window.ui().undo->isEnabled());

        const QString file = m_files.filePath(u"deleted.qsession"_s);
        QString error;
        QVERIFY2(ChainSessionFile::save(file, ChainSession::of(chain), error), qPrintable(error));
        const QList<ArticleRecord> saved = ChainBuilder::records(chain);
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) { return file; };
        action(*window.form, "mOpenSession")->trigger();
        QVERIFY2(window.messages.messages.isEmpty(), qPrintable(window.messages.messages.value(0).text));

        QVERIFY(!window.ui().undo->isEnabled());
        window.ui().undo->trigger();
        QVERIFY(chain.GetRecord(3).Suppressed);
        QCOMPARE(ChainBuilder::records(chain), saved);
    }

    // Every list in every format, as the list shows it: its rows in the
    // shown order.
    void listExports_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("list");
        for (const char *list : {"Pearls", "Cited", "Citing"}) {
            for (const char *format : {"Csv", "BibTeX", "Ris"})
                QTest::addRow("%s %s", list, format) << u"mExport%1%2"_s.arg(QLatin1StringView(list), QLatin1StringView(format))
                                                     << QString::fromLatin1(list);
        }
    }

    void listExports()
    {
        QFETCH(QString, item);
        QFETCH(QString, list);
        CorpusWindow window;
        addPearl(*window.form, kFirstPearl, window.messages);
        window.ui().CitedList->setSort(4, 1);
        const QString file = m_files.filePath(item);
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode mode, const QString &) {
            return mode == Desktop::FileMode::Save ? file : QString();
        };
        QAction *command = window.form->findChild<QAction *>(item);
        QVERIFY(command);
        command->trigger();
        QVERIFY(window.messages.messages.isEmpty());

        const DetailListView *shown = list == u"Pearls"_s ? window.ui().PearlList
                                      : list == u"Cited"_s ? window.ui().CitedList
                                                           : window.ui().CitingList;
        const QStringList titles = shownColumn(shown, 4);
        QVERIFY(!titles.isEmpty());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(written.readAll()).split(u"\r\n"_s);
        if (item.endsWith(u"Ris"_s)) {
            // The titles, in the shown order.
            QStringList written;
            for (const QString &line : lines) {
                if (line.startsWith(u"TI  - "_s))
                    written.append(line.mid(6));
            }
            QStringList expected;
            for (const QString &title : titles)
                expected.append(title.simplified());
            QCOMPARE(written, expected);
        } else if (item.endsWith(u"BibTeX"_s)) {
            QCOMPARE(lines.filter(QRegularExpression(u"^@[a-z]+\\{"_s)).size(), titles.size());
        } else {
            const QStringList header = ChainListModel::columnTitles(list == u"Citing"_s ? ChainListKind::Citing
                                                                                          : ChainListKind::Cited)
                + QStringList{u"DOI"_s, u"Authors"_s, u"Abstract"_s, u"Source Type"_s, u"Cited By Pearls"_s,
                              u"Cites Pearls"_s};
            QCOMPARE(lines.first().split(u','), header);
        }
    }

    // Only the rows linked to at least k pearls, once k is chosen; 0 again
    // takes every row, and the search results always go out whole.
    void listExportsLinkedToAtLeastK()
    {
        CorpusWindow window;
        // Pearls 1 and 2; 3 is cited by both, 4 by pearl 1, and pearl 2 by pearl 1.
        MASCitationChain &chain = window.form->Chain();
        appendArticles(chain, 4);
        ChainBuilder::setPearl(chain, 1);
        ChainBuilder::setPearl(chain, 2);
        ChainBuilder::linkCitedBy(chain, 2, 1);
        ChainBuilder::linkCitedBy(chain, 3, 1);
        ChainBuilder::linkCitedBy(chain, 3, 2);
        ChainBuilder::linkCitedBy(chain, 4, 1);
        window.form->RefreshChainLists();
        qint32 linkedToBoth = 0;
        for (int row = 0; row < window.ui().CitedRows->rowCount(); ++row)
            linkedToBoth += window.ui().CitedRows->rowAt(row).links >= 2 ? 1 : 0;
        const int all = window.ui().CitedRows->rowCount();
        QVERIFY2(linkedToBoth > 0 && linkedToBoth < all, qPrintable(u"%1 of %2"_s.arg(linkedToBoth).arg(all)));

        const QString file = m_files.filePath(u"linked.ris"_s);
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) { return file; };
        const auto exportedTitles = [&] {
            window.form->findChild<QAction *>(u"mExportCitedRis"_s)->trigger();
            QFile written(file);
            if (!written.open(QIODevice::ReadOnly))
                return -1;
            return int(QString::fromUtf8(written.readAll()).split(u"\r\n"_s).filter(QRegularExpression(u"^TI  - "_s)).size());
        };
        QAction *rows = window.form->findChild<QAction *>(u"mExportMinLinked"_s);
        QVERIFY(rows);
        QCOMPARE(exportedTitles(), all);

        int asked = -1;
        desktopOf(*window.form).numberAsker = [&](const QString &, int value) {
            asked = value;
            return std::optional<int>(2);
        };
        rows->trigger();
        QCOMPARE(asked, 0);
        QCOMPARE(rows->text(), u"Rows to Export: Linked to at Least 2 Pearls..."_s);
        QCOMPARE(exportedTitles(), linkedToBoth);

        // Cancelled: the choice stays.
        desktopOf(*window.form).numberAsker = [](const QString &, int) { return std::optional<int>(); };
        rows->trigger();
        QCOMPARE(exportedTitles(), linkedToBoth);

        desktopOf(*window.form).numberAsker = [](const QString &, int) { return std::optional<int>(0); };
        rows->trigger();
        QCOMPARE(rows->text(), u"Rows to Export: All..."_s);
        QCOMPARE(exportedTitles(), all);
        QVERIFY(window.messages.messages.isEmpty());
    }

    // The search results go out as the list shows them, sorted as it is and
    // all of them, whatever the rows chosen for the chain lists.
    void searchResultsExportAsShown()
    {
        CorpusWindow window;
        window.search(u"statistical machine translation"_s);
        QCOMPARE(window.ui().SearchResultRows->rowCount(), 100);
        window.ui().SearchResult->setSort(4, 1);
        desktopOf(*window.form).numberAsker = [](const QString &, int) { return std::optional<int>(2); };
        window.form->findChild<QAction *>(u"mExportMinLinked"_s)->trigger();

        const QString file = m_files.filePath(u"search.ris"_s);
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) { return file; };
        window.form->findChild<QAction *>(u"mExportSearchRis"_s)->trigger();
        QVERIFY(window.messages.messages.isEmpty());

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QStringList titles;
        for (const QString &line : QString::fromUtf8(written.readAll()).split(u"\r\n"_s)) {
            if (line.startsWith(u"TI  - "_s))
                titles.append(line.mid(6));
        }
        QStringList expected;
        for (const QString &title : shownColumn(window.ui().SearchResult, 4))
            expected.append(title.simplified());
        QCOMPARE(titles.size(), 100);
        QCOMPARE(titles, expected);
    }

    // A file that cannot be written: the user is told, and nothing is left.
    void failedExportIsReported()
    {
        CorpusWindow window;
        addPearl(*window.form, kFirstPearl, window.messages);
        const QString file = m_files.filePath(u"no-such-folder/pearls.csv"_s);
        desktopOf(*window.form).fileChooser = [&](QFileDialog &, Desktop::FileMode, const QString &) { return file; };
        window.form->findChild<QAction *>(u"mExportPearlsCsv"_s)->trigger();
        QCOMPARE(window.messages.messages.size(), 1);
        QCOMPARE(window.messages.messages.first().text, u"Export failed"_s);
        QCOMPARE(window.messages.messages.first().icon, UserInteraction::Icon::Error);
        QVERIFY(!QFileInfo::exists(file));
    }

    void killedRunIsRestored_data()
    {
        QTest::addColumn<UserInteraction::Answer>("answer");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("restored") << UserInteraction::Answer::Yes << false;
        QTest::newRow("declined") << UserInteraction::Answer::No << false;
        QTest::newRow("damaged autosave") << UserInteraction::Answer::Yes << true;
    }

    // A run killed during a chain operation: the next start offers its last
    // autosave, which holds the chain as the last whole operation left it.
    // Declined, or unreadable, it leaves an empty chain and the new-session
    // dialog, as after a normal end.
    void killedRunIsRestored()
    {
        QFETCH(UserInteraction::Answer, answer);
        QFETCH(bool, damaged);
        QTemporaryDir home;
        // The child is killed before it can remove its own temporary
        // folders; they go inside this one.
        const QTemporaryDir childTemp;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"TMPDIR"_s, childTemp.path());
        environment.insert(QString::fromLatin1(kChildVariable), u"1"_s);
        environment.insert(u"QUARLEN_SERVICE_URL"_s, m_service->searchServiceURL());
        environment.insert(u"QUARLEN_CHILD_HOME"_s, home.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("adding\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            said += child.readAllStandardOutput();
        }
        QVERIFY2(said.contains("adding\n"), said.constData());
        child.kill();
        QVERIFY(child.waitForFinished());

        // What the first add alone gives.
        CorpusWindow reference;
        addPearl(*reference.form, kFirstPearl, reference.messages);

        const QByteArray ownHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", ownHome); });
        if (damaged) {
            QFile autosave(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                               .filePath(u"autosave.qsession"_s));
            QVERIFY2(autosave.exists(), qPrintable(autosave.fileName()));
            QVERIFY(autosave.resize(autosave.size() / 2));
        }
        ScriptedInteraction messages;
        messages.scriptAnswers({answer});
        std::unique_ptr<FormMain> restarted = startWindow(messages);
        QVERIFY(!messages.messages.isEmpty());
        QCOMPARE(messages.messages.first().title, u"Restore Session"_s);
        if (answer == UserInteraction::Answer::Yes && !damaged) {
            QCOMPARE(ChainBuilder::records(restarted->Chain()), ChainBuilder::records(reference.form->Chain()));
            QCOMPARE(restarted->Chain().EventHistory(), reference.form->Chain().EventHistory());
            QVERIFY(restarted->isEnabled());
            // A normal end deletes the autosave, the restored chain's only
            // copy: closing asks to save it. (Closing the window closes every
            // other one, so the reference goes first.)
            reference.form.reset();
            const qsizetype before = messages.messages.size();
            messages.scriptAnswers({UserInteraction::Answer::No});
            restarted->close();
            QCOMPARE(messages.messages.size(), before + 1);
            QCOMPARE(messages.messages.last().text, u"Save Bibliography before closing?"_s);
        } else {
            QCOMPARE(messages.messages.size(), damaged ? 2 : 1);
            if (damaged) {
                const ScriptedInteraction::Message &refused = messages.messages.last();
                QCOMPARE(refused.title, u"Restore Session"_s);
                QCOMPARE(refused.icon, UserInteraction::Icon::Error);
                QVERIFY2(refused.text.endsWith(u"The current session is unchanged."_s), qPrintable(refused.text));
            }
            QCOMPARE(restarted->Chain().Count(), 0);
            QVERIFY(!restarted->isEnabled());
            QVERIFY(WindowControls::newSession(*restarted));
        }

        restarted.reset();
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kChildVariable))
        return runChild();
    TestSessionWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionwindow.moc"
