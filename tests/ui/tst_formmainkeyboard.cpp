// The main window from the keyboard: the focus after a cold start, the menu
// shortcuts, Enter on a search result, the Delete key in the chain lists and
// the tab order. Searches go to the substitute service.

#include "CorpusWindow.h"

#include "chain/MASCitationChain.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>

using namespace Qt::StringLiterals;
using UiTest::CorpusWindow;

namespace {

// Each test works on a fresh CorpusWindow: it sends simulated keys to a control, then checks the
// focus, the chain records and the list rows that result. One SubstituteService is started for the
// whole run, while init() and cleanup() replace only the window. Tests that need articles either
// search for them through the service or fill the window's chain directly with four linked
// articles and then call RefreshChainLists before looking up a row.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence &otherwise)
{
    return QKeySequence::keyBindings(key).isEmpty() ? otherwise : QKeySequence(key);
}

// "Bidirectional Phrase-based Statistical Machine Translation": 6 references, 1 citing paper.
const QString kSmallPearl = u"40911170"_s;

// Pearl 1 citing 2 and 3; 4 cites pearl 1.
void buildSmallChain(MASCitationChain &chain)
{
    // On an empty chain article i gets chain index i, and the links below rely on that. Its key is
    // 500 + i, so article 3 has the key "503" and a citation count of 3.
    for (int i = 1; i <= 4; ++i)
        UiTest::add(chain, {QString::number(500 + i), u"Article %1"_s.arg(i), u"Author"_s, u"2000"_s, i, {}});
    ChainBuilder::setPearl(chain, 1);
    // The first index is the article being linked and the second the pearl: 2 and 3 land in the
    // cited list, 4 in the citing list.
    ChainBuilder::linkCitedBy(chain, 2, 1);
    ChainBuilder::linkCitedBy(chain, 3, 1);
    ChainBuilder::linkCites(chain, 4, 1);
}

} // namespace

class tst_FormMainKeyboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<SubstituteService> m_service;
    // Declared after m_service, so that the window is destroyed first even when cleanup() has not
    // run.
    std::unique_ptr<CorpusWindow> m_window;

    FormMain &form() { return *m_window->form; }
    const UiTest::WindowControls &ui() const { return m_window->ui(); }

private Q_SLOTS:
    void initTestCase()
    {
        UiTest::isolateSettings();
        m_service = UiTest::startCorpusService();
        QVERIFY2(m_service->isRunning(), qPrintable(m_service->errorText()));
    }
    void init() { m_window = std::make_unique<CorpusWindow>(); }
    // Resetting here destroys the old window before init() builds the next; assignment alone would
    // build the new one while the old still lived.
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void textFieldHasTheFocusAfterAColdStart()
    {
        // The window of init() has had a cold start.
        QCOMPARE(form().focusWidget(), ui().ASQField[0]);
        // The keys go to the widget that the application reports as focused, so the text proves
        // that the window is active. The window's own focusWidget() above would name the field
        // even in an inactive window.
        QTest::keyClicks(QApplication::focusWidget(), u"parsing"_s);
        QCOMPARE(ui().ASQField[0]->text(), u"parsing"_s);
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("keys");
        // The desktop's standard key, or the usual one where the desktop binds none.
        QTest::newRow("New Pearl List") << u"mNew"_s << QKeySequence(QKeySequence::New);
        QTest::newRow("Load Pearl List") << u"mImportRIS"_s << QKeySequence(QKeySequence::Open);
        QTest::newRow("Save Pearl List") << u"mExportRIS"_s << QKeySequence(QKeySequence::Save);
        QTest::newRow("Save Pearl List As")
            << u"mExportRISAs"_s << standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
        QTest::newRow("Settings") << u"mSettings"_s
                                  << standardOr(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QTest::newRow("End Session") << u"mEndSession"_s
                                     << standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    void shortcuts()
    {
        QFETCH(QString, item);
        QFETCH(QKeySequence, keys);
        auto *action = form().findChild<QAction *>(item);
        QVERIFY(action);
        // The New, Open and Save rows have no fallback key. Without this check, an unbound key
        // would compare equal to the shortcut of an action that has none.
        QVERIFY(!keys.isEmpty());
        QCOMPARE(action->shortcut(), keys);

        // Every command finds its question, dialog or settings box answered.
        m_window->messages.scriptAnswers({UserInteraction::Answer::No});
        // Load and save get their answer from this function at once, so the test does not wait for
        // a choice of file.
        UiTest::desktopOf(form()).fileChooser = [](QFileDialog &, Desktop::FileMode, const QString &) {
            return QString();
        };
        // A modal dialog runs its own event loop inside the key press below, and the test cannot
        // go on until it closes. The timer also fires in that loop and closes the dialog, so it
        // must be started before the key is sent.
        QTimer closeModal;
        connect(&closeModal, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        closeModal.start(10);

        QSignalSpy triggered(action, &QAction::triggered);
        // The keys are sent to a list and not to the menu, so the shortcut has to work while a
        // list has the focus. A count of 0 would mean the list swallowed the key.
        ui().CitedList->setFocus();
        QTest::keySequence(ui().CitedList, keys);
        QCOMPARE(triggered.size(), 1);
        if (item == u"mEndSession")
            QVERIFY(!form().isVisible());
    }

    void enterOnASearchResultAddsItAsPearl()
    {
        m_window->search(u"statistical machine translation"_s);
        const int row = m_window->searchRowOf(kSmallPearl);
        QVERIFY(row >= 0);
        ui().SearchResult->setFocus();
        // searchRowOf gives a row of the list's own rows; viewIndex turns it into an index of the
        // model the view shows.
        ui().SearchResult->setCurrentIndex(ui().SearchResult->viewIndex(row, 2));
        QTest::keyClick(ui().SearchResult, Qt::Key_Return);

        MASCitationChain &chain = form().Chain();
        const qint32 pearl = chain.FindIndex(kSmallPearl, {}, {});
        // Index 0 is the empty record, so an article that was really added has an index above 0.
        QVERIFY(pearl > 0);
        QVERIFY(chain.GetRecord(pearl).IsPearl);
        QCOMPARE(form().SelectedIndex(), pearl);
        QCOMPARE(ui().PearlRows->rowCount(), 1);
        QCOMPARE(form().focusWidget(), ui().PearlList);
        QVERIFY(m_window->messages.messages.isEmpty());
    }

    void deleteKeyDeletesFromAllLists_data()
    {
        QTest::addColumn<QString>("listName");
        QTest::addColumn<qint32>("article");
        // Article 3 is cited by pearl 1 and article 4 cites it, so each is found in just the list
        // named here. The pearl list is left to deleteKeyElsewhere(), as a pearl is refused.
        QTest::newRow("cited") << u"CitedList"_s << 3;
        QTest::newRow("citing") << u"CitingList"_s << 4;
    }
    void deleteKeyDeletesFromAllLists()
    {
        QFETCH(QString, listName);
        QFETCH(qint32, article);
        buildSmallChain(form().Chain());
        form().RefreshChainLists();
        auto *list = form().findChild<DetailListView *>(listName);
        QVERIFY(list);
        // The same rows object is read before and after the deletion, which relies on the window
        // refilling it and not replacing it.
        const auto *rows = qobject_cast<const ChainListModel *>(list->rows());
        UiTest::clickRow(list, UiTest::rowOf(*rows, article));
        QCOMPARE(form().SelectedIndex(), article);

        QTest::keyClick(list, Qt::Key_Delete);
        // Deleting only marks the record: it stays in the chain at its index, while its row goes
        // and the selection moves to pearl 1.
        QVERIFY(form().Chain().GetRecord(article).Suppressed);
        QCOMPARE(UiTest::rowOf(*rows, article), -1);
        QCOMPARE(form().SelectedIndex(), 1);
    }

    // Delete in a text field edits the text; a pearl is refused as the
    // menu command refuses it.
    void deleteKeyElsewhere()
    {
        buildSmallChain(form().Chain());
        form().RefreshChainLists();
        // Article 2 is selected first, so that a Delete key leaking from the text field to the
        // menu command would suppress it and be noticed.
        UiTest::clickRow(ui().CitedList, UiTest::rowOf(*ui().CitedRows, 2));
        ui().ASQField[0]->setText(u"abc"_s);
        ui().ASQField[0]->setFocus();
        ui().ASQField[0]->setCursorPosition(0);
        QTest::keyClick(ui().ASQField[0], Qt::Key_Delete);
        QCOMPARE(ui().ASQField[0]->text(), u"bc"_s);
        QVERIFY(!form().Chain().GetRecord(2).Suppressed);

        UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
        QTest::keyClick(ui().PearlList, Qt::Key_Delete);
        QVERIFY(!form().Chain().GetRecord(1).Suppressed);
        // The count covers the whole test, so it also shows that Delete in the text field raised
        // no message.
        QCOMPARE(m_window->messages.messages.size(), 1);
        QVERIFY(m_window->messages.messages.constFirst().text.startsWith(u"This article is a member"_s));
    }

    void tabOrderFollowsTheLayout()
    {
        ui().CitedList->setFocus(Qt::TabFocusReason);
        QStringList visited;
        for (int step = 0; step < 9; ++step) {
            // Each Tab goes to the widget the last one reached. The start, CitedList, is not
            // recorded, so nine steps end on Search.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            // The tab bar is an inner widget of the tab control, so it is recorded under the
            // control's name.
            visited.append(focused == ui().SSTab1->tabBar() ? u"SSTab1"_s : focused->objectName());
        }
        QCOMPARE(visited, QStringList({u"PearlList"_s, u"CitingList"_s, u"SSTab1"_s, u"ASQField0"_s, u"ASQField1"_s,
                                       u"ASQField2"_s, u"ASQField3"_s, u"ASQField4"_s, u"Search"_s}));
    }
};

QTEST_MAIN(tst_FormMainKeyboard)
#include "tst_formmainkeyboard.moc"
