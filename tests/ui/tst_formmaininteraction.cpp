// Clicks in the main window's lists: header sorting, row clicks with the
// summary and bold cross-highlighting, the missing-fields lookup, the
// Article pop-up menu and the pearl list's loss of focus.

#include "SessionStart.h"
#include "TestDesktop.h"
#include "UiTestSupport.h"

#include "ui/FormMain.h"
#include "ui/NoticePanel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolTip>

using namespace Qt::StringLiterals;

// Feeds the main window synthetic mouse and key events and reads back what a user would see:
// selected index, summary text, bold rows, action states and event history. A test usually builds
// a small citation chain directly, calls RefreshChainLists so that the lists pick it up, acts on
// one list and then checks the others. The shared state is m_form, which init and cleanup replace
// around every test row, so nothing carries over between rows. Rows are addressed in two ways that
// must not be mixed: row numbers of the underlying model, as rowOf and clickRow use them, and
// positions in the sorted view, reached through list->model().
class tst_FormMainInteraction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this once, before the first init, so the settings are isolated before any window
    // is created.
    void initTestCase() { UiTest::isolateSettings(); }
    void init();
    // QtTest calls init and cleanup around each data row, not just each test function, so a row of
    // a table cannot see the chain, marks or undo list left by the row before it.
    void cleanup() { m_form.reset(); }

    void headerClicksSort_data();
    void headerClicksSort();
    void clickInSortedListSelectsShownArticle();
    void keyboardMoveIsARowClick_data();
    void keyboardMoveIsARowClick();
    void deleteActsOnTheHighlightedRow();
    void pearlClickBoldsItsArticlesOnly();
    void articleClickBoldsItsPearls_data();
    void articleClickBoldsItsPearls();
    void leavingPearlListClearsMarks();
    void missingFieldsLookup_data();
    void missingFieldsLookup();
    void popupHidesAddToPearlOverPearlList_data();
    void popupHidesAddToPearlOverPearlList();
    void rightPressKeepsSelection();
    void undoRestoresDeletes_data();
    void undoRestoresDeletes();
    void cutCellsShowTheirWholeText_data();
    void cutCellsShowTheirWholeText();
    void realPopupMenu();

private:
    MASCitationChain &chain() { return m_form->Chain(); }
    // Needs an empty chain: the articles get their indexes from the order in which they are added,
    // and the links that follow name them by those fixed numbers.
    void buildPearlsOneElevenTwelve();
    std::unique_ptr<FormMain> m_form;
    // Asked of the current form at each call, because the controls belong to a window that is
    // replaced for every test row. A control pointer must not be kept beyond cleanup.
    const UiTest::WindowControls &ui() const { return UiTest::controls(*m_form); }
};

// Brings up a fresh window in the order the tests rely on: created, loaded, session started, then
// active. The wait at the end matters because hasFocus and the handling of focus changes work only
// in an active window; leavingPearlListClearsMarks checks exactly that.
void tst_FormMainInteraction::init()
{
    m_form = std::make_unique<FormMain>();
    m_form->Form_Load();
    UiTest::startColdSession(*m_form);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

// Pearls at chain indexes 1, 11 and 12, so the entry ";1;" must not match
// ";11;" or ";12;".
//   13 cited by 11 and 12        14 cited by 1
//   15 cites 1 and 12            16 cites 11
//   17 cited by 1, cites 11
void tst_FormMainInteraction::buildPearlsOneElevenTwelve()
{
    // The ID of each article is its chain index as text, and the pearls' citation counts are 10,
    // 11 and 12. Sorting by that count therefore gives a known order, which
    // clickInSortedListSelectsShownArticle uses.
    UiTest::add(chain(), {u"1"_s, u"Pearl 1"_s, u"Ames"_s, u"2001"_s, 10, {}});
    // Fills the chain up to index 10 with unlinked articles, so that the next one added becomes
    // 11. They are neither pearls nor linked and appear in none of the three chain lists.
    UiTest::addUpTo(chain(), 10);
    UiTest::add(chain(), {u"11"_s, u"Pearl 11"_s, u"Bo"_s, u"2011"_s, 11, {}});
    UiTest::add(chain(), {u"12"_s, u"Pearl 12"_s, u"Cy"_s, u"2012"_s, 12, {}});
    UiTest::add(chain(), {u"13"_s, u"By 11 and 12"_s, u"Di"_s, u"1990"_s, 13, {}});
    UiTest::add(chain(), {u"14"_s, u"By 1"_s, u"Ed"_s, u"1991"_s, 14, {}});
    UiTest::add(chain(), {u"15"_s, u"Cites 1 and 12"_s, u"Fi"_s, u"2015"_s, 15, {}});
    UiTest::add(chain(), {u"16"_s, u"Cites 11"_s, u"Gu"_s, u"2016"_s, 16, {}});
    UiTest::add(chain(), {u"17"_s, u"By 1, cites 11"_s, u"Ha"_s, u"2017"_s, 17, {}});
    for (const qint32 pearl : {1, 11, 12})
        ChainBuilder::setPearl(chain(), pearl);
    // The first number is the article and the second the pearl. linkCitedBy puts the article in
    // the cited list, linkCites in the citing list, so the cited list holds 13, 14 and 17 and the
    // citing list 15, 16 and 17. Article 13 has two cited links, while 14 and 17 have one each.
    ChainBuilder::linkCitedBy(chain(), 13, 11);
    ChainBuilder::linkCitedBy(chain(), 13, 12);
    ChainBuilder::linkCitedBy(chain(), 14, 1);
    ChainBuilder::linkCites(chain(), 15, 1);
    ChainBuilder::linkCites(chain(), 15, 12);
    ChainBuilder::linkCites(chain(), 16, 11);
    ChainBuilder::linkCitedBy(chain(), 17, 1);
    ChainBuilder::linkCites(chain(), 17, 11);
    // The links above were written straight into the chain, so the lists have to be rebuilt before
    // a test looks for rows.
    m_form->RefreshChainLists();
}

void tst_FormMainInteraction::headerClicksSort_data()
{
    QTest::addColumn<QString>("listName");
    // The cited and citing lists start with the most linked articles.
    QTest::addColumn<bool>("startsDescending");
    QTest::newRow("CitedList") << u"CitedList"_s << true;
    QTest::newRow("PearlList") << u"PearlList"_s << false;
    QTest::newRow("CitingList") << u"CitingList"_s << true;
    QTest::newRow("SearchResult") << u"SearchResult"_s << false;
}

// Follows one list through a fixed series of header clicks. Clicking the column already sorted by
// flips the order, while clicking another column changes the key and keeps the order. The header
// columns count from 1 and sortKey from 0, so a click on column 4 gives key 3. A sortOrder of 0 is
// ascending and 1 descending.
void tst_FormMainInteraction::headerClicksSort()
{
    QFETCH(QString, listName);
    QFETCH(bool, startsDescending);
    auto *list = m_form->findChild<DetailListView *>(listName);
    QVERIFY(list);

    // Counts and years that sort differently; "0100" and "0020" as in the lists.
    const QList<QStringList> data = {{u"002"_s, u"0100"_s, u"1999"_s},
                                     {u"001"_s, u"0020"_s, u"2005"_s},
                                     {u"003"_s, u"0300"_s, u"1980"_s}};
    // The search list does not come from the chain, so its rows are written directly, in the
    // columns that the checks below read: 0, 1 and 3.
    if (listName == u"SearchResult") {
        ListRows rows(9);
        for (const QStringList &line : data) {
            const std::span<QString> cells = rows.appendRow();
            cells[0] = line[0];
            cells[1] = line[1];
            cells[3] = line[2];
        }
        ui().SearchResultRows->replaceRows(std::move(rows));
        list->setEnabled(true); // a finished search enables it
    } else {
        int n = 0;
        for (const QStringList &line : data) {
            ++n;
            // The citation count is stored as a number, so "0100" becomes 100 here, and the list
            // is expected to show it padded again. The padding makes text order and numeric order
            // agree.
            UiTest::add(chain(), {QString::number(n), u"T"_s, {}, line[2], line[1].toInt(), {}});
        }
        // Link counts 2, 1, 3 as in `data`, to articles 4 to 6.
        UiTest::addUpTo(chain(), 6);
        // One inner list for each of the articles 1 to 3; its length is the link count wanted.
        // Every link is made in both directions and the three articles are also made pearls, so
        // the same three rows turn up in the cited, pearl and citing lists alike.
        const QList<QList<qint32>> links = {{4, 5}, {4}, {4, 5, 6}};
        for (int i = 0; i < 3; ++i) {
            for (const qint32 pearl : links[i]) {
                ChainBuilder::linkCitedBy(chain(), i + 1, pearl);
                ChainBuilder::linkCites(chain(), i + 1, pearl);
            }
        }
        for (const qint32 pearl : {1, 2, 3})
            ChainBuilder::setPearl(chain(), pearl);
        m_form->RefreshChainLists();
    }
    // Exactly three rows: the link targets 4 to 6 are not pearls and must not be listed.
    QCOMPARE(list->model()->rowCount(), 3);
    const ListSortProxy *sort = list->sortProxy();
    QCOMPARE(sort->sortKey(), 0);
    // Lists that start descending get one extra click, so that both kinds reach the same state,
    // key 0 ascending, and share all the steps that follow.
    if (startsDescending) {
        QCOMPARE(UiTest::shownColumn(list, 0), QStringList({u"003"_s, u"002"_s, u"001"_s}));
        UiTest::clickHeader(list, 1); // the sort column: flips to ascending
        QCOMPARE(sort->sortOrder(), 0);
    }
    QCOMPARE(UiTest::shownColumn(list, 0), QStringList({u"001"_s, u"002"_s, u"003"_s}));

    UiTest::clickHeader(list, 1); // the sort column: flips to descending
    QCOMPARE(sort->sortKey(), 0);
    QCOMPARE(sort->sortOrder(), 1);
    QCOMPARE(UiTest::shownColumn(list, 0), QStringList({u"003"_s, u"002"_s, u"001"_s}));

    UiTest::clickHeader(list, 1); // and back
    QCOMPARE(sort->sortOrder(), 0);
    // Leaves the order descending on purpose. If the year click below reset the order to
    // ascending, the check for order 1 would catch it.
    UiTest::clickHeader(list, 1);

    UiTest::clickHeader(list, 4); // "Year": sorted by year, the order last used
    QCOMPARE(sort->sortKey(), 3);
    QCOMPARE(sort->sortOrder(), 1);
    QCOMPARE(UiTest::shownColumn(list, 3), QStringList({u"2005"_s, u"1999"_s, u"1980"_s}));

    UiTest::clickHeader(list, 4);
    QCOMPARE(sort->sortOrder(), 0);
    QCOMPARE(UiTest::shownColumn(list, 3), QStringList({u"1980"_s, u"1999"_s, u"2005"_s}));

    UiTest::clickHeader(list, 2); // "Cited", ascending kept
    QCOMPARE(sort->sortKey(), 1);
    QCOMPARE(UiTest::shownColumn(list, 1), QStringList({u"0020"_s, u"0100"_s, u"0300"_s}));
}

void tst_FormMainInteraction::clickInSortedListSelectsShownArticle()
{
    buildPearlsOneElevenTwelve();
    // Key 1 with order 1 sorts the counts 12, 11, 10, so the top position of the view is not the
    // first row of the model. The click must be translated from view to model to select article
    // 12; without that it would select pearl 1.
    ui().PearlList->setSort(1, 1); // by "Cited", descending: pearl 12 on top
    const QModelIndex top = ui().PearlList->model()->index(0, 2);
    QTest::mouseClick(ui().PearlList->viewport(), Qt::LeftButton, {},
                      ui().PearlList->visualRect(top).center());
    QCOMPARE(m_form->SelectedIndex(), 12);
    QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: Pearl 12"_s));
}

namespace {

using Keys = QList<Qt::Key>;

// The chain index of the article the view shows at a position (-1 the last).
qint32 shownIndexAt(const DetailListView *list, int position)
{
    // list->model() is the sorted view, so the position is the one on screen. The chain index is
    // read back from the text of the "GI" column. A position without a row yields empty text and
    // so 0, which is no chain index, as those start at 1.
    const int shown = list->model()->rowCount();
    const int at = position < 0 ? shown - 1 : position;
    return list->model()->index(at, ChainListModel::kGIColumn).data().toString().toInt();
}

// The same reading for the row the highlight is on. Without a current row the index is invalid and
// the result is 0. It is kept apart from SelectedIndex so that tests can compare the highlight
// with the article the window acts on.
qint32 highlightedIndex(const DetailListView *list)
{
    return list->currentIndex().siblingAtColumn(ChainListModel::kGIColumn).data().toString().toInt();
}

} // namespace

void tst_FormMainInteraction::keyboardMoveIsARowClick_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("position"); // where the highlight ends, -1 the last row
    // Each chain list holds three rows here, so position 2 is the last row, and Page Down from the
    // top ends there as well. End followed by Up leads from position 2 back to 1.
    QTest::newRow("cited, Down twice") << u"CitedList"_s << Keys{Qt::Key_Down, Qt::Key_Down} << 2;
    QTest::newRow("cited, End") << u"CitedList"_s << Keys{Qt::Key_End} << -1;
    QTest::newRow("cited, Page Down") << u"CitedList"_s << Keys{Qt::Key_PageDown} << -1;
    QTest::newRow("citing, Down") << u"CitingList"_s << Keys{Qt::Key_Down} << 1;
    QTest::newRow("citing, End then Up") << u"CitingList"_s << Keys{Qt::Key_End, Qt::Key_Up} << 1;
    QTest::newRow("pearls, Down twice") << u"PearlList"_s << Keys{Qt::Key_Down, Qt::Key_Down} << 2;
    QTest::newRow("pearls, End then Home") << u"PearlList"_s << Keys{Qt::Key_End, Qt::Key_Home} << 0;
}

// Moving the highlight with the keyboard selects the article, shows it and
// marks its links exactly as a click on the row it lands on does.
void tst_FormMainInteraction::keyboardMoveIsARowClick()
{
    QFETCH(QString, listName);
    QFETCH(Keys, keys);
    QFETCH(int, position);
    buildPearlsOneElevenTwelve();
    auto *list = m_form->findChild<DetailListView *>(listName);
    QVERIFY(list);

    // Starts from a real click on the top row, which fixes the position the keys move away from.
    // The check after it makes sure that a later match comes from the keys.
    const QModelIndex top = list->model()->index(0, 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(top).center());
    QCOMPARE(m_form->SelectedIndex(), shownIndexAt(list, 0));
    for (const Qt::Key key : keys)
        QTest::keyClick(list, key);

    const qint32 expected = shownIndexAt(list, position);
    QCOMPARE(highlightedIndex(list), expected);
    QCOMPARE(m_form->SelectedIndex(), expected);
    const QString summary = ui().MetaData->toPlainText();
    // The line end belongs to the search text: without it "Pearl 1" would also be found in "Pearl
    // 11".
    QVERIFY(summary.contains(u"TITLE: "_s + chain().GetRecord(expected).Title + u"\n"_s));
    // Collects the bold rows of all three lists into one value, so that a single comparison covers
    // them. It reads the current state at each call, hence the copy in byKeys before the mouse
    // click.
    const auto marks = [&] {
        return QList<QList<qint32>>{UiTest::boldIndexes(*ui().CitedRows), UiTest::boldIndexes(*ui().PearlRows),
                                    UiTest::boldIndexes(*ui().CitingRows)};
    };
    const QList<QList<qint32>> byKeys = marks();
    const bool addEnabled = ui().mAddPearl->isEnabled();
    const bool removeEnabled = ui().mRemovePearl->isEnabled();

    // The same row clicked with the mouse gives the same window.
    UiTest::clickRow(list, list->rowAt(list->currentIndex()));
    QCOMPARE(m_form->SelectedIndex(), expected);
    QCOMPARE(ui().MetaData->toPlainText(), summary);
    QCOMPARE(marks(), byKeys);
    QCOMPARE(ui().mAddPearl->isEnabled(), addEnabled);
    QCOMPARE(ui().mRemovePearl->isEnabled(), removeEnabled);
}

// Click a row, press Down twice, delete: the article deleted is the one
// highlighted, not the one clicked.
void tst_FormMainInteraction::deleteActsOnTheHighlightedRow()
{
    buildPearlsOneElevenTwelve();
    DetailListView *list = ui().CitedList;
    const QModelIndex top = list->model()->index(0, 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(top).center());
    const qint32 clicked = shownIndexAt(list, 0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    // Read before the delete, since the row leaves the list with it. Article 13 is on top with two
    // links; 14 and 17 tie with one link each, so the test asks the view which of them is third
    // and does not assume it.
    const qint32 highlighted = highlightedIndex(list);
    QCOMPARE(highlighted, shownIndexAt(list, 2));
    QVERIFY(highlighted != clicked);

    ui().mDeleteArticle->trigger();
    // A deleted article stays in the chain, marked as suppressed, and keeps its index; only its
    // row disappears, for which rowOf gives -1.
    QVERIFY(chain().GetRecord(highlighted).Suppressed);
    QVERIFY(!chain().GetRecord(clicked).Suppressed);
    QCOMPARE(UiTest::rowOf(*ui().CitedRows, highlighted), -1);
    QVERIFY(UiTest::rowOf(*ui().CitedRows, clicked) >= 0);
}

void tst_FormMainInteraction::pearlClickBoldsItsArticlesOnly()
{
    buildPearlsOneElevenTwelve();
    // Sets a caption as a running operation would, to show that a row click puts the plain program
    // title back.
    m_form->setCaption(u"Adding pearl"_s);
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    QCOMPARE(m_form->SelectedIndex(), 1);
    QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: Pearl 1\n"_s));
    QCOMPARE(m_form->windowTitle(), u"Quarlen Search v1.00"_s);
    QVERIFY(!ui().mAddPearl->isEnabled());
    QVERIFY(ui().mRemovePearl->isEnabled());

    // Not 13, which only pearls 11 and 12 cite; not 16, which cites 11 only.
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>({14, 17}));
    QCOMPARE(UiTest::boldIndexes(*ui().CitingRows), QList<qint32>({15}));
    QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), QList<qint32>());

    // Every column of a marked row is bold, the "GI" column included.
    const int row = UiTest::rowOf(*ui().CitedRows, 14);
    // The row comes from the model and viewIndex turns it into the position in the sorted view.
    // The columns 0 to 7 are checked one by one, because the font is given per cell.
    for (int column = 0; column < 8; ++column)
        QVERIFY(ui().CitedList->viewIndex(row, column).data(Qt::FontRole).value<QFont>().bold());

    // A second pearl replaces the marks of the first: 14 loses its mark, and 17 moves from the
    // cited side, where pearl 1 cites it, to the citing side, where it cites pearl 11.
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 11));
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>({13}));
    QCOMPARE(UiTest::boldIndexes(*ui().CitingRows), QList<qint32>({16, 17}));
}

void tst_FormMainInteraction::articleClickBoldsItsPearls_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<qint32>("article");
    QTest::addColumn<QList<qint32>>("pearls");
    QTest::newRow("cited by 11 and 12") << u"CitedList"_s << 13 << QList<qint32>({11, 12});
    QTest::newRow("cited by 1") << u"CitedList"_s << 14 << QList<qint32>({1});
    QTest::newRow("cites 1 and 12") << u"CitingList"_s << 15 << QList<qint32>({1, 12});
    // Article 17 is linked to pearl 1 on one side and pearl 11 on the other, so the list that was
    // clicked, not the article alone, decides which pearls are marked.
    QTest::newRow("listed in both, citing side") << u"CitingList"_s << 17 << QList<qint32>({11});
    QTest::newRow("listed in both, cited side") << u"CitedList"_s << 17 << QList<qint32>({1});
}

void tst_FormMainInteraction::articleClickBoldsItsPearls()
{
    QFETCH(QString, listName);
    QFETCH(qint32, article);
    QFETCH(QList<qint32>, pearls);
    buildPearlsOneElevenTwelve();
    auto *list = m_form->findChild<DetailListView *>(listName);
    auto *rows = static_cast<ChainListModel *>(list->rows());

    // First a pearl click marks the other lists...
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    QVERIFY(!UiTest::boldIndexes(*ui().CitedRows).isEmpty());

    // ...then the click into another list takes the focus from the pearl
    // list, which clears them, and marks the article's pearls.
    UiTest::clickRow(list, UiTest::rowOf(*rows, article));
    QCOMPARE(m_form->SelectedIndex(), article);
    QVERIFY(ui().mAddPearl->isEnabled());
    QVERIFY(!ui().mRemovePearl->isEnabled());
    QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), pearls);
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>());
    QCOMPARE(UiTest::boldIndexes(*ui().CitingRows), QList<qint32>());
}

void tst_FormMainInteraction::leavingPearlListClearsMarks()
{
    buildPearlsOneElevenTwelve();
    // The order of these two clicks matters: the first marks pearls 11 and 12, and the second
    // gives the pearl list the focus and marks 14 and 17. Both kinds of marks then exist when the
    // focus leaves.
    UiTest::clickRow(ui().CitedList, UiTest::rowOf(*ui().CitedRows, 13));
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    QVERIFY(ui().PearlList->hasFocus());
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>({14, 17}));

    // The pearls marked by the cited click stay: only a cited or citing
    // click or a rebuild changes the pearl list's marks.
    ui().MetaData->setFocus(Qt::TabFocusReason);
    QVERIFY(!ui().PearlList->hasFocus());
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), QList<qint32>());
    QCOMPARE(UiTest::boldIndexes(*ui().CitingRows), QList<qint32>());
    QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), QList<qint32>({11, 12}));
}

void tst_FormMainInteraction::missingFieldsLookup_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("PK");
    QTest::addColumn<bool>("lookedUp");
    QTest::newRow("cited, PK missing") << u"CitedList"_s << QString() << true;
    QTest::newRow("citing, PK missing") << u"CitingList"_s << QString() << true;
    QTest::newRow("cited, PK known") << u"CitedList"_s << u"99"_s << false;
}

void tst_FormMainInteraction::missingFieldsLookup()
{
    QFETCH(QString, listName);
    QFETCH(QString, PK);
    QFETCH(bool, lookedUp);

    const qint32 pearl = UiTest::add(chain(), {u"1"_s, u"Pearl"_s, {}, {}, 0, {}});
    const qint32 other = UiTest::add(chain(), {u"2"_s, u"Other pearl"_s, {}, {}, 0, {}});
    // Linked to the pearl in both directions, so one set of articles serves the rows for either
    // list. An empty PK is what makes the click start a lookup.
    const qint32 article = UiTest::add(chain(), {PK, u"No PK"_s, {}, {}, 0, {}});
    const qint32 bystander = UiTest::add(chain(), {u"4"_s, u"Bystander"_s, {}, {}, 0, {}});
    ChainBuilder::setPearl(chain(), pearl);
    ChainBuilder::setPearl(chain(), other);
    ChainBuilder::linkCitedBy(chain(), article, pearl);
    ChainBuilder::linkCites(chain(), article, pearl);
    ChainBuilder::linkCitedBy(chain(), bystander, other);
    ChainBuilder::linkCites(chain(), bystander, other);
    m_form->RefreshChainLists();

    auto *list = m_form->findChild<DetailListView *>(listName);
    auto *rows = static_cast<ChainListModel *>(list->rows());
    DetailListView *otherList = list == ui().CitedList ? ui().CitingList : ui().CitedList;
    auto *otherRows = static_cast<ChainListModel *>(otherList->rows());
    // A mark that only a rebuild of the lists takes away.
    m_form->SetItemBold(*otherRows, UiTest::rowOf(*otherRows, bystander), true);

    bool noticeShown = false, summaryDisabled = false, busyPointer = false;
    // A queued call runs only once events are processed. During a lookup that happens inside the
    // click, so the probe sees the notice, the disabled summary and the wait pointer while they
    // last. After the click returns they are gone again and could not be observed.
    QMetaObject::invokeMethod(
        m_form.get(),
        [&] {
            noticeShown = ui().MessageFrame[0]->isVisible();
            summaryDisabled = !ui().MetaData->isEnabled();
            busyPointer = QGuiApplication::overrideCursor()
                          && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        },
        Qt::QueuedConnection);

    UiTest::clickRow(list, UiTest::rowOf(*rows, article));
    // Has to come before the first check: a failing QCOMPARE returns at once, and the probe refers
    // to local variables of this function.
    QCoreApplication::processEvents(); // runs the probe when no lookup did

    QCOMPARE(m_form->SelectedIndex(), article);
    QCOMPARE(noticeShown, lookedUp);
    QCOMPARE(summaryDisabled, lookedUp);
    QCOMPARE(busyPointer, lookedUp);
    QVERIFY(!ui().MessageFrame[0]->isVisible());
    QVERIFY(ui().MetaData->isEnabled());
    // A null cursor means that every wait pointer set during the lookup was taken off again.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QCOMPARE(UiTest::boldIndexes(*otherRows).isEmpty(), lookedUp);
    // Also holds after a lookup has rebuilt the lists, so the pearl's mark must be set after the
    // rebuild, which clears marks.
    QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), QList<qint32>({pearl}));
    QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: No PK"_s));
    QVERIFY(m_form->Unsaved());
}

void tst_FormMainInteraction::popupHidesAddToPearlOverPearlList_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<bool>("addToPearlOffered");
    QTest::newRow("CitedList") << u"CitedList"_s << true;
    QTest::newRow("PearlList") << u"PearlList"_s << false;
    QTest::newRow("CitingList") << u"CitingList"_s << true;
}

void tst_FormMainInteraction::popupHidesAddToPearlOverPearlList()
{
    QFETCH(QString, listName);
    QFETCH(bool, addToPearlOffered);
    buildPearlsOneElevenTwelve();
    auto *list = m_form->findChild<DetailListView *>(listName);

    int popups = 0;
    bool offered = false;
    QMenu *shownMenu = nullptr;
    QPoint shownAt;
    // Takes the place of opening the menu, so nothing waits for a user. The visibility of the
    // entry is read inside the call, since it is hidden only while the menu is up and shown again
    // afterwards.
    UiTest::desktopOf(*m_form).popUp = ([&](QMenu *menu, const QPoint &globalPos) {
        ++popups;
        shownMenu = menu;
        shownAt = globalPos;
        offered = ui().mAddPearl->isVisible();
    });

    const QPoint pos = list->visualRect(list->viewIndex(0, 2)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseClick(list->viewport(), Qt::MiddleButton, {}, pos);
    QCOMPARE(popups, 0);

    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, pos);
    QCOMPARE(popups, 1);
    QCOMPARE(shownMenu, ui().mArticle);
    QCOMPARE(shownAt, list->viewport()->mapToGlobal(pos));
    QCOMPARE(offered, addToPearlOffered);
    QVERIFY(ui().mAddPearl->isVisible()); // restored for the menu bar
}

void tst_FormMainInteraction::rightPressKeepsSelection()
{
    buildPearlsOneElevenTwelve();
    // Swallows the pop-up; only the effect of the right press on the selection is of interest
    // here.
    UiTest::desktopOf(*m_form).popUp = ([](QMenu *, const QPoint &) {});
    const int clicked = UiTest::rowOf(*ui().CitedRows, 13);
    UiTest::clickRow(ui().CitedList, clicked);
    UiTest::clickRow(ui().CitedList, UiTest::rowOf(*ui().CitedRows, 14), Qt::RightButton);
    // The pop-up acts on the row clicked last, which stays the highlighted one.
    QCOMPARE(m_form->SelectedIndex(), 13);
    QCOMPARE(ui().CitedList->rowAt(ui().CitedList->currentIndex()), clicked);
}

void tst_FormMainInteraction::realPopupMenu()
{
    buildPearlsOneElevenTwelve();
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    const QList<qint32> marked = UiTest::boldIndexes(*ui().CitedRows);

    QStringList offered;
    // Opening the real menu holds up clickRow until the menu closes, so the test has to look at it
    // and close it from a timer. The timer is started before the click and fires within the menu's
    // own event loop; until a pop-up is active it just tries again.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll.stop();
        for (const QAction *item : menu->actions()) {
            // Hidden entries are left out, so the list compared below also proves that "Add to
            // Pearl" is not offered over the pearl list.
            if (item->isVisible() && !item->isSeparator())
                offered.append(item->text());
        }
        menu->close();
    });
    poll.start();
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1), Qt::RightButton);

    QCOMPARE(offered, QStringList({u"Remove from Pearl"_s, u"Navigate to Source"_s,
                                   u"Navigate to Archived Version"_s, u"Delete from all lists"_s}));
    QVERIFY(ui().mAddPearl->isVisible());
    // The menu took the focus only for a moment: the marks stay.
    QCOMPARE(UiTest::boldIndexes(*ui().CitedRows), marked);
}

void tst_FormMainInteraction::undoRestoresDeletes_data()
{
    QTest::addColumn<QList<qint32>>("deleted");
    QTest::addColumn<int>("undos");
    QTest::newRow("one delete, undone") << QList<qint32>{14} << 1;
    QTest::newRow("three deletes, two undone") << QList<qint32>{14, 17, 15} << 2;
    QTest::newRow("two deletes, both undone") << QList<qint32>{13, 16} << 2;
}

// Undo takes the last deletes back, the last first: the articles are in
// their lists again where they were, and each restore has its event line.
void tst_FormMainInteraction::undoRestoresDeletes()
{
    QFETCH(QList<qint32>, deleted);
    QFETCH(int, undos);
    buildPearlsOneElevenTwelve();
    // Column 7 holds the chain indexes, so comparing it before and after covers both which
    // articles are listed and in what order.
    const QStringList citedBefore = UiTest::shownColumn(ui().CitedList, 7);
    const QStringList citingBefore = UiTest::shownColumn(ui().CitingList, 7);
    QVERIFY(!ui().undo->isEnabled());

    for (const qint32 index : deleted) {
        // Finds the list to delete from. Article 17 is in both lists and is taken from the cited
        // one; 15 and 16 are only in the citing list.
        const bool cited = UiTest::rowOf(*ui().CitedRows, index) >= 0;
        DetailListView *list = cited ? ui().CitedList : ui().CitingList;
        const auto *rows = qobject_cast<const ChainListModel *>(list->rows());
        UiTest::clickRow(list, UiTest::rowOf(*rows, index));
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(chain().GetRecord(index).Suppressed);
    }
    QVERIFY(ui().undo->isEnabled());
    // Taken after the deletes, so that it already contains their event lines and only the lines of
    // the restores are added to it.
    const QString historyBefore = chain().EventHistory();
    // The shortcut goes to the cited list even for articles deleted in the citing list: undo
    // belongs to the window, not to one list.
    for (int i = 0; i < undos; ++i)
        QTest::keySequence(ui().CitedList, QKeySequence::Undo);

    QString restoredLines;
    for (int i = 0; i < deleted.size(); ++i) {
        const qint32 index = deleted.at(i);
        // With the deletes 14, 17, 15 and two undos this holds from position 1 on: 17 and 15 are
        // back and 14 stays suppressed.
        const bool undone = i >= deleted.size() - undos;
        QCOMPARE(chain().GetRecord(index).Suppressed, !undone);
    }
    // Runs backwards because the last delete is restored first: for 14, 17, 15 the expected lines
    // are those of 15, then 17.
    for (int i = deleted.size() - 1; i >= deleted.size() - undos; --i) {
        const ArticleRecord r = chain().GetRecord(deleted.at(i));
        restoredLines += u"<EVENT type=\"RESTORE\" ut=\"%1\" recid=\"\" author=\"%2\" year=\"%3\"/>\r\n"_s.arg(
            r.PK, r.FirstAuthor, r.Year);
    }
    QCOMPARE(chain().EventHistory(), historyBefore + restoredLines);
    QCOMPARE(ui().undo->isEnabled(), undos < deleted.size());
    // The full order can be compared only when no delete is left standing; otherwise a row is
    // still missing.
    if (undos == deleted.size()) {
        QCOMPARE(UiTest::shownColumn(ui().CitedList, 7), citedBefore);
        QCOMPARE(UiTest::shownColumn(ui().CitingList, 7), citingBefore);
    }
    // Nothing is left to undo after a new Pearl List.
    QVERIFY(chain().Clear());
    QVERIFY(!ui().undo->isEnabled());
}

void tst_FormMainInteraction::cutCellsShowTheirWholeText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("cut");
    const QString longTitle = u"A very long title about statistical machine translation of many languages"_s;
    QTest::newRow("long title") << longTitle << false << 4 << true;
    QTest::newRow("long title, bold") << longTitle << true << 4 << true;
    QTest::newRow("short title") << u"Short"_s << false << 4 << false;
    QTest::newRow("short title, bold") << u"Short"_s << true << 4 << false;
    // Short enough for the column, yet cut, because a row shows only one line.
    QTest::newRow("title with a line break") << u"Two\nlines"_s << false << 4 << true;
    QTest::newRow("GI") << u"Short"_s << false << 7 << false;
}

// A cell whose text does not fit shows the whole text as its tooltip; other
// cells show none of their own.
void tst_FormMainInteraction::cutCellsShowTheirWholeText()
{
    QFETCH(QString, title);
    QFETCH(bool, bold);
    QFETCH(int, column);
    QFETCH(bool, cut);
    UiTest::add(chain(), {u"1"_s, u"Pearl"_s, u"Ames"_s, u"2001"_s, 1, {}});
    UiTest::add(chain(), {u"2"_s, title, u"Bo"_s, u"2002"_s, 2, u"Journal"_s});
    ChainBuilder::setPearl(chain(), 1);
    ChainBuilder::linkCitedBy(chain(), 2, 1);
    m_form->RefreshChainLists();
    DetailListView *list = ui().CitedList;
    const int row = UiTest::rowOf(*ui().CitedRows, 2);
    if (bold)
        m_form->SetItemBold(*ui().CitedRows, row, true);
    // The column is one of the view and the row one of the model. The cell must be scrolled into
    // sight first, or its rectangle could lie outside the viewport and the tooltip request would
    // miss it.
    const QModelIndex cell = list->viewIndex(row, column);
    list->scrollTo(cell);
    QCOMPARE(list->isCellCut(cell), cut);

    // Removes a tooltip left from an earlier row, which would otherwise fail the check for no
    // text.
    QToolTip::hideText();
    const QPoint at = list->visualRect(cell).center();
    // Asks for the tooltip directly, with no hovering or waiting. The event goes to the viewport,
    // where item views handle it, with the position in viewport coordinates.
    QHelpEvent request(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &request);
    if (cut)
        QCOMPARE(QToolTip::text(), cell.data().toString());
    else
        QVERIFY(QToolTip::text().isEmpty());
    QToolTip::hideText();
}

QTEST_MAIN(tst_FormMainInteraction)
#include "tst_formmaininteraction.moc"
