// Rebuilding the three chain lists and their status lines, and the article
// summary pane.

#include "SessionStart.h"
#include "UiTestSupport.h"

#include "ui/ArticleSummary.h"
#include "ui/FormMain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;

// Each test starts from a new main window with a cold session and an empty chain. The list tests
// fill that chain through buildMixedChain(), call RefreshChainLists() to rebuild the rows, and
// then compare rows, cells, colours and status lines by chain index. The summary tests check the
// text made from a single record first, and then the pane, tab and menu commands that
// ShowArticleSummary() sets. Tests name articles by literal chain index, so the order in which
// buildMixedChain() adds them must not change.
class tst_FormMainLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiTest::isolateSettings(); }
    void init();
    void cleanup() { m_form.reset(); }

    void emptyChainGivesZeroCounts();
    void rowsGoToTheirLists();
    void cellTexts();
    void greyedAndListedTwice();
    void suppressedArticles();
    void chainIndexReadsBack();
    void rebuildClearsBoldKeepsSort();
    void modelTesterOnAllModels();

    void summaryText_data();
    void summaryText();
    void showArticleSummary();
    void summaryMenuFollowsSelectionNotShownArticle();
    void summaryOfEmptyRecord();

private:
    MASCitationChain &chain() { return m_form->Chain(); }
    std::unique_ptr<FormMain> m_form;
    // Asks for the controls of the current form at each call, because m_form is another window in
    // every test.
    const UiTest::WindowControls &ui() const { return UiTest::controls(*m_form); }
};

void tst_FormMainLists::init()
{
    m_form = std::make_unique<FormMain>();
    // The window is loaded before the session starts on it, the same order as in the screen test.
    m_form->Form_Load();
    UiTest::startColdSession(*m_form);
}

void tst_FormMainLists::emptyChainGivesZeroCounts()
{
    // The session starts as saved, and the rebuild alone marks it unsaved, even with an empty
    // chain.
    QVERIFY(!m_form->Unsaved());
    m_form->RefreshChainLists();
    QCOMPARE(ui().CitedRows->rowCount(), 0);
    QCOMPARE(ui().PearlRows->rowCount(), 0);
    QCOMPARE(ui().CitingRows->rowCount(), 0);
    QCOMPARE(ui().CitedStatus->text(), u"0 articles cited by pearl articles"_s);
    QCOMPARE(ui().PearlStatus->text(), u"0 items in the pearl list"_s);
    QCOMPARE(ui().CitingStatus->text(), u"0 articles citing pearl articles"_s);
    QVERIFY(m_form->Unsaved());
}

namespace {

// 1 pearl; 2 cited by 1; 3 cites 1; 4 cited by 1 and cites 1, suppressed;
// 5 pearl cited by 1 and citing 1; 6 suppressed pearl; 7 unlinked.
void buildMixedChain(MASCitationChain &chain)
{
    using UiTest::Article;
    // Added to an empty chain, the seven articles get the indexes 1 to 7 and the keys "11" to
    // "17", so the key is always 10 plus the index. The tests use these numbers directly.
    const qint32 p1 = UiTest::add(chain, {u"11"_s, u"Pearl One"_s, u"Adams, A"_s, u"2001"_s, 57, u"J One"_s});
    const qint32 cited = UiTest::add(chain, {u"12"_s, u"Cited Two"_s, u"Brown, B"_s, u"1999"_s, 5, u"J Two"_s});
    // The count of 12000 has more than four digits, which shows in cellTexts() that padding to
    // four does not cut longer numbers.
    const qint32 citing = UiTest::add(chain, {u"13"_s, u"Citing Three"_s, u"Clark, C"_s, u"2010"_s, 12000, {}});
    const qint32 hidden = UiTest::add(chain, {u"14"_s, u"Suppressed Four"_s, {}, {}, 0, {}});
    const qint32 p5 = UiTest::add(chain, {u"15"_s, u"Pearl Five"_s, u"Evans, E"_s, u"2005"_s, 1234, {}});
    const qint32 p6 = UiTest::add(chain, {u"16"_s, u"Suppressed Pearl Six"_s, {}, {}, 0, {}});
    UiTest::add(chain, {u"17"_s, u"Unlinked Seven"_s, {}, {}, 0, {}});

    ChainBuilder::setPearl(chain, p1);
    ChainBuilder::setPearl(chain, p5);
    ChainBuilder::setPearl(chain, p6);
    ChainBuilder::linkCitedBy(chain, cited, p1);
    ChainBuilder::linkCites(chain, citing, p1);
    // A second link from the same article: it must still give one row in the citing list, with a
    // pearl count of 2.
    ChainBuilder::linkCites(chain, citing, p5);
    // Linked both ways, article 4 would appear in the cited and the citing list, so only its
    // suppression can keep it out.
    ChainBuilder::linkCitedBy(chain, hidden, p1);
    ChainBuilder::linkCites(chain, hidden, p1);
    ChainBuilder::linkCitedBy(chain, p5, p1);
    ChainBuilder::linkCites(chain, p5, p1);
    // Cited by pearl 1 like pearl 5, so the two differ in the cited list only because this one is
    // suppressed.
    ChainBuilder::linkCitedBy(chain, p6, p1);
    for (const qint32 index : {hidden, p6}) {
        // The record is a local copy, so the flag takes effect only when replace() writes it back.
        ArticleRecord record = chain.GetRecord(index);
        record.Suppressed = true;
        ChainBuilder::replace(chain, index, record);
    }
}

QList<qint32> indexes(const ChainListModel &rows)
{
    // Read in the order of the rows, so comparisons with this list check the order as well as the
    // content.
    QList<qint32> found;
    for (int row = 0; row < rows.rowCount(); ++row)
        found.append(rows.chainIndexAt(row));
    return found;
}

} // namespace

void tst_FormMainLists::rowsGoToTheirLists()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    // Pearl 5 is in all three lists through its links in both directions. The suppressed pearl 6
    // stays in the pearl list only, and articles 4 and 7 are in none.
    QCOMPARE(indexes(*ui().CitedRows), QList<qint32>({2, 5}));
    QCOMPARE(indexes(*ui().PearlRows), QList<qint32>({1, 5, 6}));
    QCOMPARE(indexes(*ui().CitingRows), QList<qint32>({3, 5}));
    QCOMPARE(ui().CitedStatus->text(), u"2 articles cited by pearl articles"_s);
    QCOMPARE(ui().PearlStatus->text(), u"3 items in the pearl list"_s);
    QCOMPARE(ui().CitingStatus->text(), u"2 articles citing pearl articles"_s);
    QVERIFY(m_form->Unsaved());
}

void tst_FormMainLists::cellTexts()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    const ChainListModel &cited = *ui().CitedRows;
    const int row = UiTest::rowOf(cited, 2);
    QStringList cells;
    for (int column = 0; column < 8; ++column)
        cells.append(cited.cellText(row, column));
    // Column 0 holds the number of linked pearls padded to three digits, column 1 the citation
    // count padded to four, column 6 the key and column 7 the chain index. Article 2 has one link
    // and 5 citations, hence "001" and "0005".
    QCOMPARE(cells, QStringList({u"001"_s, u"0005"_s, u"Brown, B"_s, u"1999"_s, u"Cited Two"_s, u"J Two"_s, u"12"_s, u"2"_s}));

    // The citing list counts the pearls cited: article 3 cites pearls 1 and 5.
    const int citingRow = UiTest::rowOf(*ui().CitingRows, 3);
    QCOMPARE(ui().CitingRows->cellText(citingRow, 0), u"002"_s);
    QCOMPARE(ui().CitingRows->cellText(citingRow, 1), u"12000"_s);
    QCOMPARE(ui().PearlRows->cellText(UiTest::rowOf(*ui().PearlRows, 1), 1), u"0057"_s);
    QCOMPARE(ui().PearlRows->cellText(UiTest::rowOf(*ui().PearlRows, 5), 1), u"1234"_s);

    // What the view shows is the same text.
    const QModelIndex shown = ui().CitingList->viewIndex(citingRow, 1);
    QCOMPARE(shown.data().toString(), u"12000"_s);
}

void tst_FormMainLists::greyedAndListedTwice()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    const QColor grey(100, 100, 100);

    // Pearl 5 is cited by pearl 1 and cites it: plain in the pearl list,
    // greyed in both other lists, in every column.
    const int citedRow = UiTest::rowOf(*ui().CitedRows, 5);
    const int citingRow = UiTest::rowOf(*ui().CitingRows, 5);
    for (int column = 0; column < 8; ++column) {
        QCOMPARE(ui().CitedList->viewIndex(citedRow, column).data(Qt::ForegroundRole).value<QColor>(), grey);
        QCOMPARE(ui().CitingList->viewIndex(citingRow, column).data(Qt::ForegroundRole).value<QColor>(), grey);
    }
    for (int row = 0; row < ui().PearlRows->rowCount(); ++row)
        QVERIFY(!ui().PearlRows->isGreyed(row));
    QVERIFY(!ui().CitedRows->isGreyed(UiTest::rowOf(*ui().CitedRows, 2)));
    QVERIFY(!ui().CitingRows->isGreyed(UiTest::rowOf(*ui().CitingRows, 3)));
    // A plain row gives no colour at all, not black, so the view falls back on its palette.
    QVERIFY(!ui().CitedList->viewIndex(UiTest::rowOf(*ui().CitedRows, 2), 0).data(Qt::ForegroundRole).isValid());

    // Greying can be taken back for one row without rebuilding the list.
    m_form->SetItemGreyed(*ui().CitedRows, citedRow, false);
    QVERIFY(!ui().CitedRows->isGreyed(citedRow));
}

void tst_FormMainLists::suppressedArticles()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    QCOMPARE(UiTest::rowOf(*ui().CitedRows, 4), -1);
    QCOMPARE(UiTest::rowOf(*ui().CitingRows, 4), -1);
    QCOMPARE(UiTest::rowOf(*ui().CitedRows, 6), -1);
    // Suppression hides an article from the cited and citing lists, but a pearl keeps its row in
    // the pearl list.
    QVERIFY(UiTest::rowOf(*ui().PearlRows, 6) >= 0);
    QCOMPARE(UiTest::rowOf(*ui().PearlRows, 7), -1);
}

void tst_FormMainLists::chainIndexReadsBack()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    for (const ChainListModel *rows : {ui().CitedRows, ui().PearlRows, ui().CitingRows}) {
        for (int row = 0; row < rows->rowCount(); ++row) {
            const qint32 index = rows->chainIndexAt(row);
            // Other code finds the record behind a row by its index, so the index text and the key
            // in column 6 must belong to the same record: the row of pearl 5 holds "5" and "15".
            QCOMPARE(rows->cellText(row, ChainListModel::kGIColumn), QString::number(index));
            QCOMPARE(chain().GetRecord(index).PK, rows->cellText(row, 6));
        }
    }
}

void tst_FormMainLists::rebuildClearsBoldKeepsSort()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    ui().PearlList->setSort(4, 1); // Title, descending
    for (int row = 0; row < ui().PearlRows->rowCount(); ++row)
        m_form->SetItemBold(*ui().PearlRows, row, true);
    // Bold belongs to the row, so the last column shows it as well.
    QVERIFY(ui().PearlList->viewIndex(0, 7).data(Qt::FontRole).value<QFont>().bold());

    m_form->RefreshChainLists();
    // The rebuild drops the bold marks but not the sort that the user chose.
    QCOMPARE(UiTest::boldIndexes(*ui().PearlRows), QList<qint32>());
    // Descending by title gives the articles 6, 1, 5, while the rows themselves are in the order
    // 1, 5, 6. The shown order therefore proves that the sort was applied to the new rows.
    QCOMPARE(UiTest::shownColumn(ui().PearlList, 4),
             QStringList({u"Suppressed Pearl Six"_s, u"Pearl One"_s, u"Pearl Five"_s}));
    QCOMPARE(ui().PearlList->sortProxy()->sortKey(), 4);
}

void tst_FormMainLists::modelTesterOnAllModels()
{
    using Tester = QAbstractItemModelTester;
    // The testers are created while the lists are empty, so they follow every change signalled by
    // the steps below. They are held by pointer because a QObject can be neither copied nor moved.
    std::vector<std::unique_ptr<Tester>> testers;
    for (DetailListView *list : {ui().CitedList, ui().PearlList, ui().CitingList, ui().SearchResult}) {
        testers.push_back(std::make_unique<Tester>(list->rows(), Tester::FailureReportingMode::QtTest));
        // The view's model is tested as well as the rows beneath it, since it has to translate
        // their changes into sorted positions.
        testers.push_back(std::make_unique<Tester>(list->model(), Tester::FailureReportingMode::QtTest));
    }
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    UiTest::clickHeader(ui().CitedList, 2);
    UiTest::clickRow(ui().CitedList, UiTest::rowOf(*ui().CitedRows, 2));
    // The second rebuild runs with a selected row and a sorted list, so indexes that the view
    // still holds have to survive or be dropped properly.
    m_form->RefreshChainLists();

    ListRows results(9);
    // The cells are a view into results, so they are filled before results is moved into the
    // model. A search row has nine columns, one more than the eight read from a chain list.
    const std::span<QString> cells = results.appendRow();
    cells[0] = u"001"_s;
    cells[6] = u"null"_s;
    ui().SearchResultRows->replaceRows(std::move(results));
    ui().SearchResult->setSort(0, 0);
    QCOMPARE(ui().SearchResult->model()->rowCount(), 1);
}

void tst_FormMainLists::summaryText_data()
{
    QTest::addColumn<QString>("coAuthors");
    QTest::addColumn<qint32>("citations");
    QTest::addColumn<QString>("abstract");
    QTest::addColumn<QString>("text");

    // These last lines are the same in every row, because summaryText() gives each record the same
    // key, DOI and URL.
    const QString tail = u"\r\nID: 77\r\nDOI: 10.1/x\r\nURL: n/a"_s;
    // The co-authors end with a separator of their own, and the summary keeps it as it stands.
    QTest::newRow("co-authors") << u"Bell, B, Cole, C, "_s << 57 << u"Short."_s
                                << u"AUTHORS: Adams, A; Bell, B, Cole, C, \r\nYEAR: 2001\r\nTITLE: T\r\nSOURCE: S\r\n"
                                   u"ARTICLE TYPE: Journal\r\nABSTRACT: Short.\r\nCITED: 57 times"_s
                                       + tail;
    QTest::newRow("no co-authors keeps the separator")
        << QString() << 0 << QString()
        << u"AUTHORS: Adams, A; \r\nYEAR: 2001\r\nTITLE: T\r\nSOURCE: S\r\nARTICLE TYPE: Journal\r\nABSTRACT: \r\n"
           u"CITED: 0 times"_s + tail;
    QTest::newRow("line ends in a field are kept, big counts unpadded")
        << QString() << 123456 << u"One\r\nTwo"_s
        << u"AUTHORS: Adams, A; \r\nYEAR: 2001\r\nTITLE: T\r\nSOURCE: S\r\nARTICLE TYPE: Journal\r\nABSTRACT: One\r\n"
           u"Two\r\nCITED: 123456 times"_s + tail;
    QTest::newRow("negative count") << QString() << -3 << QString()
                                    << u"AUTHORS: Adams, A; \r\nYEAR: 2001\r\nTITLE: T\r\nSOURCE: S\r\nARTICLE TYPE: "
                                       u"Journal\r\nABSTRACT: \r\nCITED: -3 times"_s + tail;
}

void tst_FormMainLists::summaryText()
{
    QFETCH(QString, coAuthors);
    QFETCH(qint32, citations);
    QFETCH(QString, abstract);
    QFETCH(QString, text);
    // The fields that are not in the table are fixed here and must match the texts expected in
    // summaryText_data().
    ArticleRecord record;
    record.FirstAuthor = u"Adams, A"_s;
    record.CoAuthors = coAuthors;
    record.Year = u"2001"_s;
    record.Title = u"T"_s;
    record.SourceName = u"S"_s;
    record.SourceType = u"Journal"_s;
    record.Abstract = abstract;
    record.CitationCount = citations;
    record.PK = u"77"_s;
    record.DOI = u"10.1/x"_s;
    record.FullVersionURL = u"n/a"_s;
    QCOMPARE(articleSummaryText(record), text);
}

void tst_FormMainLists::showArticleSummary()
{
    buildMixedChain(chain());
    ArticleRecord record = chain().GetRecord(2);
    record.ClusterID = u"C-9"_s;
    ChainBuilder::replace(chain(), 2, record);
    m_form->RefreshChainLists();
    // The menu commands and the caption are first put into states that the call must undo, so the
    // checks below cannot pass by leftover values.
    ui().mRemovePearl->setVisible(false);
    ui().mDeleteArticle->setVisible(false);
    ui().mDeleteArticle->setEnabled(false);
    m_form->setCaption(u"Retrieving citing articles"_s);
    QCOMPARE(ui().SSTab1->currentIndex(), 1);

    m_form->ShowArticleSummary(2);
    QCOMPARE(ui().IDNum[0]->text(), u"12"_s);
    QCOMPARE(ui().IDNum[1]->text(), u"C-9"_s);
    // One line for each of the ten labels, from AUTHORS to URL, as no field of article 2 holds a
    // line end.
    QCOMPARE(ui().MetaData->toPlainText().split(u'\n').size(), 10);
    // The text widget gives back its line ends as a single \n, so they are turned into \r\n again
    // before comparing with the summary text.
    QCOMPARE(ui().MetaData->toPlainText().replace(u'\n', u"\r\n"_s), articleSummaryText(chain().GetRecord(2)));
    QCOMPARE(m_form->windowTitle(), u"Quarlen Search v1.00"_s);
    QCOMPARE(ui().SSTab1->currentIndex(), 0);
    QVERIFY(ui().mRemovePearl->isVisible());
    QVERIFY(ui().mDeleteArticle->isVisible());
    QVERIFY(ui().mDeleteArticle->isEnabled());
    // SelectedIndex is still 0, the empty record: no pearl.
    QVERIFY(ui().mAddPearl->isEnabled());
    QVERIFY(!ui().mRemovePearl->isEnabled());
}

void tst_FormMainLists::summaryMenuFollowsSelectionNotShownArticle()
{
    buildMixedChain(chain());
    m_form->RefreshChainLists();
    UiTest::clickRow(ui().PearlList, UiTest::rowOf(*ui().PearlRows, 1));
    QCOMPARE(m_form->SelectedIndex(), 1);
    QVERIFY(!ui().mAddPearl->isEnabled());
    QVERIFY(ui().mRemovePearl->isEnabled());

    m_form->ShowArticleSummary(2); // a non-pearl shown, the pearl still selected
    // The pane shows article 2, but the pearl commands still describe the selected article 1,
    // since they act on the selection.
    QVERIFY(ui().MetaData->toPlainText().contains(u"TITLE: Cited Two"_s));
    QVERIFY(!ui().mAddPearl->isEnabled());
    QVERIFY(ui().mRemovePearl->isEnabled());
}

void tst_FormMainLists::summaryOfEmptyRecord()
{
    // Index 0 is the empty record: every label is still written, and the count appears as 0.
    m_form->ShowArticleSummary(0);
    QCOMPARE(ui().MetaData->toPlainText(),
             u"AUTHORS: ; \nYEAR: \nTITLE: \nSOURCE: \nARTICLE TYPE: \nABSTRACT: \nCITED: 0 times\nID: \nDOI: \nURL: "_s);
    QCOMPARE(ui().IDNum[0]->text(), QString());
    // A negative index names no article, yet it too gives a summary with a count of 0.
    m_form->ShowArticleSummary(-1);
    QVERIFY(ui().MetaData->toPlainText().contains(u"CITED: 0 times"_s));
}

QTEST_MAIN(tst_FormMainLists)
#include "tst_formmainlists.moc"
