// The list models on their own: cell formatting, the chain lists' row rules,
// the sort proxy's text sort and header-click rule, bold batches.

#include "UiTestSupport.h"

#include "ui/CellFormat.h"
#include "ui/LinkedPearls.h"
#include "ui/TextListModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Tests the list models and the sort proxy without a main window. Most tests fill a model through
// replaceRows() or through a rebuild, put a ListSortProxy on top, and compare the texts in shown
// order or the signals sent. Source rows keep the order in which they were added; the proxy alone
// decides where they are shown, so a row number means different things on the two sides. Two tests
// compare a faster form with its plain definition: stored-field sorting with text sorting, and
// LinkedPearls with a substring search. Helpers build rows and records and read a column back.
class tst_ListModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiTest::isolateSettings(); }

    void paddedNumber_data();
    void paddedNumber();
    void chainListRules_data();
    void chainListRules();
    void cellTexts();
    void columnTitles();
    void textSortWithStableTies();
    void columnClickRule();
    void rowsSurviveSortChangesAndRebuilds();
    void boldBatchRedrawsOnce();
    void replaceRowsClearsBoldKeepsGreyed();
    void chainSortMatchesTextSort();
    void linkedPearls_data();
    void linkedPearls();
    void proxyKeepsPersistentIndexesAcrossSorts();
    void modelTesterOnFilledAndRebuiltModels();
};

void tst_ListModels::paddedNumber_data()
{
    // The values below are cast to qint64 because Qt Test requires the type of each entry to match
    // its column exactly; a plain 0 would be an int.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 as 000") << qint64(0) << 3 << QStringLiteral("000");
    QTest::newRow("5 as 000") << qint64(5) << 3 << QStringLiteral("005");
    QTest::newRow("5 as 0000") << qint64(5) << 4 << QStringLiteral("0005");
    QTest::newRow("57 as 0000") << qint64(57) << 4 << QStringLiteral("0057");
    // The digit count is a minimum: 1234 with three digits stays 1234, so large counts are not
    // shortened.
    QTest::newRow("1234 not cut by 000") << qint64(1234) << 3 << QStringLiteral("1234");
    QTest::newRow("12000 not cut by 0000") << qint64(12000) << 4 << QStringLiteral("12000");
    // The sign is not counted as a digit: 5 is padded to 005 and the minus goes in front, giving
    // four characters.
    QTest::newRow("negative keeps its sign first") << qint64(-5) << 3 << QStringLiteral("-005");
    // This value has no positive counterpart in 64 bits, so code that simply negated it before
    // padding would overflow.
    QTest::newRow("lowest 64-bit value") << std::numeric_limits<qint64>::min() << 4
                                         << QStringLiteral("-9223372036854775808");
}

void tst_ListModels::paddedNumber()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::paddedNumber(value, digits), text);
}

// The rows cover these rules: a link puts an article into the cited or citing list, a pearl is
// also in the pearl list, and a pearl is greyed in the two others. Suppression removes an article
// from the cited and citing lists, but a pearl keeps its place among the pearls.
void tst_ListModels::chainListRules_data()
{
    QTest::addColumn<bool>("citedBy");
    QTest::addColumn<bool>("cites");
    QTest::addColumn<bool>("pearl");
    QTest::addColumn<bool>("suppressed");
    QTest::addColumn<QString>("lists"); // C cited, P pearl, X citing; lower case = greyed

    QTest::newRow("unlinked article") << false << false << false << false << QString();
    QTest::newRow("cited") << true << false << false << false << QStringLiteral("C");
    QTest::newRow("citing") << false << true << false << false << QStringLiteral("X");
    QTest::newRow("cited and citing") << true << true << false << false << QStringLiteral("CX");
    QTest::newRow("lone pearl") << false << false << true << false << QStringLiteral("P");
    QTest::newRow("pearl cited by a pearl") << true << false << true << false << QStringLiteral("cP");
    QTest::newRow("pearl citing a pearl") << false << true << true << false << QStringLiteral("Px");
    QTest::newRow("pearl in all three") << true << true << true << false << QStringLiteral("cPx");
    QTest::newRow("suppressed cited") << true << true << false << true << QString();
    QTest::newRow("suppressed pearl stays a pearl") << true << true << true << true << QStringLiteral("P");
}

void tst_ListModels::chainListRules()
{
    QFETCH(bool, citedBy);
    QFETCH(bool, cites);
    QFETCH(bool, pearl);
    QFETCH(bool, suppressed);
    QFETCH(QString, lists);

    ArticleRecord record;
    record.CitedByPearls.Linked = citedBy;
    record.CitesPearls.Linked = cites;
    record.IsPearl = pearl;
    record.Suppressed = suppressed;

    QString got;
    // The order of the kinds fixes the order of the letters, which must match the expected texts:
    // a pearl linked both ways gives cPx, not Pcx.
    const std::pair<ChainListKind, QChar> kinds[] = {
        {ChainListKind::Cited, u'C'}, {ChainListKind::Pearl, u'P'}, {ChainListKind::Citing, u'X'}};
    for (const auto &[kind, letter] : kinds) {
        // Greying is asked only for a list that holds the article; otherwise a letter would appear
        // for a list it is not in.
        if (ChainListModel::lists(kind, record))
            got += ChainListModel::greys(kind, record) ? letter.toLower() : letter;
    }
    QCOMPARE(got, lists);
}

void tst_ListModels::cellTexts()
{
    ArticleRecord record;
    // The two link counts differ so that a list reading the wrong one is noticed: 1 gives "001"
    // and 12 gives "012".
    record.CitedByPearls.LinkCount = 1;
    record.CitesPearls.LinkCount = 12;
    record.CitationCount = 57;
    record.FirstAuthor = QStringLiteral("Smith, Ann");
    record.Year = QStringLiteral("1999");
    record.Title = QStringLiteral("On Things");
    record.SourceName = QStringLiteral("Journal of Stuff");
    record.PK = QStringLiteral("4711");

    const auto cells = [&record](ChainListKind kind) {
        // The index 42 is passed beside the record, since it is not one of the record's fields set
        // here; it comes back as the last column.
        const ChainRow row = ChainRow::of(kind, 42, record);
        QStringList texts;
        for (int column = 0; column < ChainListModel::kColumnCount; ++column)
            texts.append(ChainListModel::cellText(row, column));
        return texts;
    };
    // Link counts are padded to three digits and citation counts to four, so 57 becomes "0057".
    // The padding lets sorting by text agree with sorting by number within that width.
    QCOMPARE(cells(ChainListKind::Cited),
             QStringList({u"001"_s, u"0057"_s, u"Smith, Ann"_s, u"1999"_s, u"On Things"_s, u"Journal of Stuff"_s, u"4711"_s, u"42"_s}));

    // The citing list counts the pearls the article cites.
    QCOMPARE(cells(ChainListKind::Citing).at(0), u"012"_s);
    // Pearls show the count of pearls citing them, as the cited list does, so this is 1 and not
    // 12.
    QCOMPARE(cells(ChainListKind::Pearl).at(0), u"001"_s);
}

void tst_ListModels::columnTitles()
{
    // The seven titles shared by the three lists; the kind of list changes just the first one.
    const QStringList rest = {u"Cited"_s, u"Author"_s, u"Year"_s, u"Title"_s, u"Source"_s, u"PK"_s, u"GI"_s};
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Cited), QStringList{u"Cited By"_s} + rest);
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Pearl), QStringList{u"Cited By"_s} + rest);
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Citing), QStringList{u"Cites"_s} + rest);
}

namespace {

// Turns lines of text into rows of a fixed width. Lines may be shorter than that, because value(c)
// gives an empty string past the end: {"1"} with two columns becomes "1" and an empty cell. Cells
// beyond the width are dropped.
ListRows rowsOf(const QList<QStringList> &texts, int columns)
{
    ListRows rows(columns);
    for (const QStringList &line : texts) {
        const std::span<QString> cells = rows.appendRow();
        for (int c = 0; c < columns; ++c)
            cells[c] = line.value(c);
    }
    return rows;
}

// Reads one column through the proxy, top to bottom, so the result is the order a user would see
// and not the order of the source rows.
QStringList shown(const ListSortProxy &proxy, int column)
{
    QStringList texts;
    for (int row = 0; row < proxy.rowCount(); ++row)
        texts.append(proxy.index(row, column).data().toString());
    return texts;
}

} // namespace

void tst_ListModels::textSortWithStableTies()
{
    TextListModel model;
    model.setColumns({u"A"_s, u"B"_s});
    // The proxy is attached while the model is still empty, so it has to pick up the rows from the
    // model's signals.
    ListSortProxy proxy(&model);
    model.replaceRows(rowsOf({{u"0057"_s, u"first"_s}, {u"12000"_s, u"second"_s}, {u"0057"_s, u"third"_s}, {u"9999"_s, u"fourth"_s},
                              {u"b"_s, u"fifth"_s}, {u"B"_s, u"sixth"_s}},
                             2));

    // Texts, not numbers: 12000 sorts before 9999; upper case before lower.
    proxy.setSort(0, 0);
    // Digits sort before letters and "B" before "b". The two "0057" rows stay as added, first
    // before third.
    QCOMPARE(shown(proxy, 1), QStringList({u"first"_s, u"third"_s, u"second"_s, u"fourth"_s, u"sixth"_s, u"fifth"_s}));
    // Descending keeps equal texts in the order they were added.
    proxy.setSort(0, 1);
    // Not the ascending list reversed: that would put third before first.
    QCOMPARE(shown(proxy, 1), QStringList({u"fifth"_s, u"sixth"_s, u"fourth"_s, u"second"_s, u"first"_s, u"third"_s}));
}

// columnClick() counts columns from 1, while sortKey() counts from 0, so a click on 4 gives key 3.
// Order 0 is ascending and 1 is descending.
void tst_ListModels::columnClickRule()
{
    TextListModel model;
    model.setColumns({u"Cited By"_s, u"Cited"_s, u"Author"_s, u"Year"_s});
    ListSortProxy proxy(&model);
    QCOMPARE(proxy.sortKey(), 0);
    QCOMPARE(proxy.sortOrder(), 0);

    proxy.columnClick(1); // the sort column again: flips
    QCOMPARE(proxy.sortOrder(), 1);
    proxy.columnClick(1);
    QCOMPARE(proxy.sortOrder(), 0);
    // Leaves the order descending, so that the click on another column can show that it is carried
    // over and not reset to ascending.
    proxy.columnClick(1);
    proxy.columnClick(4); // another column: order kept
    QCOMPARE(proxy.sortKey(), 3);
    QCOMPARE(proxy.sortOrder(), 1);
    proxy.columnClick(4);
    QCOMPARE(proxy.sortKey(), 3);
    QCOMPARE(proxy.sortOrder(), 0);
}

void tst_ListModels::rowsSurviveSortChangesAndRebuilds()
{
    TextListModel model;
    model.setColumns({u"A"_s, u"B"_s});
    ListSortProxy proxy(&model);
    // Sorting is set before there are rows and must hold once they arrive: descending by the
    // second column gives c, b, a, hence 2, 3, 1.
    proxy.setSort(1, 1);
    model.replaceRows(rowsOf({{u"1"_s, u"a"_s}, {u"2"_s, u"c"_s}, {u"3"_s, u"b"_s}}, 2));
    QCOMPARE(shown(proxy, 0), QStringList({u"2"_s, u"3"_s, u"1"_s}));
    model.replaceRows(rowsOf({{u"4"_s, u"x"_s}, {u"5"_s, u"z"_s}}, 2));
    // The new rows come out sorted, z before x, with no further setSort().
    QCOMPARE(shown(proxy, 0), QStringList({u"5"_s, u"4"_s}));
    QCOMPARE(proxy.sortKey(), 1);
    QCOMPARE(proxy.sortOrder(), 1);
}

void tst_ListModels::boldBatchRedrawsOnce()
{
    TextListModel model;
    model.setColumns({u"A"_s, u"B"_s});
    model.replaceRows(rowsOf({{u"1"_s}, {u"2"_s}, {u"3"_s}, {u"4"_s}}, 2));
    // Created after the rows are in, so the counts below cover bold changes and nothing from the
    // filling.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setBold(0, false); // already plain: nothing to redraw
    QCOMPARE(changed.count(), 0);

    // Between begin and end the marks are collected without a signal. One signal then spans the
    // first to the last changed row, so many marks cost one redraw.
    model.beginBoldBatch();
    model.setBold(1, true);
    model.setBold(3, true);
    model.setBold(0, false);
    QCOMPARE(changed.count(), 0);
    model.endBoldBatch();
    QCOMPARE(changed.count(), 1);
    // Rows 1 and 3 changed, so the range runs from row 1, first column, to row 3, last column. It
    // takes in row 2, which did not change. Row 0 is left out because setting it to plain altered
    // nothing.
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(3, 1));

    for (int column = 0; column < 2; ++column) {
        QVERIFY(model.index(1, column).data(Qt::FontRole).value<QFont>().bold());
        // A plain row returns no font at all rather than a non-bold one, which leaves the view's
        // own font in force.
        QVERIFY(!model.index(2, column).data(Qt::FontRole).isValid());
    }

    model.beginBoldBatch();
    model.endBoldBatch(); // nothing changed: no redraw
    QCOMPARE(changed.count(), 1);
}

void tst_ListModels::replaceRowsClearsBoldKeepsGreyed()
{
    TextListModel model;
    model.setColumns({u"A"_s});
    ListRows rows = rowsOf({{u"1"_s}, {u"2"_s}}, 1);
    // Greying is part of the rows handed over, so it arrives with them. Bold is set on the model
    // afterwards.
    rows.setGreyed(1, true);
    model.replaceRows(std::move(rows));
    QVERIFY(!model.isGreyed(0));
    QVERIFY(model.isGreyed(1));
    QCOMPARE(model.index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(100, 100, 100));
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());

    model.setBold(0, true);
    // Both marks are now on the model alone. The next rows carry no greying, so after the
    // replacement row 0 must have neither mark.
    model.setGreyed(0, true);
    ListRows again = rowsOf({{u"1"_s}, {u"2"_s}}, 1);
    model.replaceRows(std::move(again));
    QVERIFY(!model.isBold(0));
    QVERIFY(!model.isGreyed(0));
}

namespace {

// Makes a record that the cited list accepts, since Linked is set. Year and PK derive from the
// citation count, so equal counts give equal texts: 57 gives 2017 and "57". A negative count works
// as well: -3 % 30 is -3 in C++, which gives 1987. The link count is cut to 16 bits, so callers
// must stay within that range.
ArticleRecord linkedRecord(qint32 links, qint32 citations, const QString &author)
{
    ArticleRecord record;
    record.CitedByPearls.Linked = true;
    record.CitedByPearls.LinkCount = qint16(links);
    record.CitationCount = citations;
    record.FirstAuthor = author;
    record.Title = u"Title "_s + author;
    record.Year = QString::number(1990 + citations % 30);
    record.PK = QString::number(citations);
    return record;
}

} // namespace

void tst_ListModels::chainSortMatchesTextSort()
{
    // Counts around the padded widths and below zero, indexes across a
    // change of digit count: the stored-field sort must equal sorting the
    // shown texts.
    const QList<qint32> counts = {0, 5, 57, 999, 1000, 1234, 9999, 10000, 12000, -3, 57, 100000, 2};
    ChainListModel model(ChainListKind::Cited);
    model.beginRebuild();
    qint32 index = 0;
    for (const qint32 links : {1, 12, 1000, 3, -1, 999}) {
        for (const qint32 citations : counts) {
            // Steps of 7 take the index from 7 to 546 over 78 rows, through one, two and three
            // digits. As text, "105" comes before "98", so a purely numeric sort of this column
            // would be caught.
            index += 7;
            // Authors repeat over five letters, which produces many ties; both sorts must then
            // keep the same row order.
            model.appendIfListed(index, linkedRecord(links, citations, QString(QChar(u'a' + (index % 5)))));
        }
    }
    model.endRebuild();

    // Copies the displayed texts in source row order, so that row numbers mean the same in both
    // models and the sorted results can be compared directly.
    TextListModel texts;
    texts.setColumns(ChainListModel::columnTitles(ChainListKind::Cited));
    ListRows copy(ChainListModel::kColumnCount);
    for (int row = 0; row < model.rowCount(); ++row) {
        const std::span<QString> cells = copy.appendRow();
        for (int column = 0; column < ChainListModel::kColumnCount; ++column)
            cells[column] = model.cellText(row, column);
    }
    texts.replaceRows(std::move(copy));

    for (int column = 0; column < ChainListModel::kColumnCount; ++column) {
        for (const bool descending : {false, true}) {
            // The qualified call picks the base class's sort for the text model, while the chain
            // model uses its own. Both return row numbers, so ties are compared too.
            QCOMPARE(model.sortedRows(column, descending), texts.ListViewModel::sortedRows(column, descending));
        }
    }
}

// Holds just the input strings; linkedPearls() works out the expected answers itself. The rows aim
// at places where parsing could differ from searching for ";n;".
void tst_ListModels::linkedPearls_data()
{
    QTest::addColumn<QString>("pearlIndexes");
    QTest::newRow("empty") << QString();
    QTest::newRow("one") << u";1;"_s;
    QTest::newRow("eleven and twelve") << u";11;;12;"_s;
    // Eleven and 112 contain the digit 1, yet the match must come from ";1;" alone.
    QTest::newRow("one among others") << u";11;;1;;112;"_s;
    QTest::newRow("shared delimiters") << u";1;2;"_s;
    // ";01;" does not contain ";1;" and ";007;" does not contain ";7;", so reading them as the
    // numbers 1 and 7 would be wrong. Zero does match.
    QTest::newRow("leading zeros") << u";01;;007;;0;"_s;
    // -1 is found, but "-0" must not count as 0, because the search text for zero is ";0;".
    QTest::newRow("negative and minus zero") << u";-1;;-0;"_s;
    // Only 2147483647 fits into 32 bits. The larger values must be ignored, not wrapped:
    // 2147483648 would otherwise turn into the lowest value, which is asked for below.
    QTest::newRow("too long for 32 bits") << u";99999999999;;2147483647;;2147483648;"_s;
    // Just 3 has a delimiter on both sides. The 1 lacks the leading one and the 4 the trailing
    // one, so neither counts.
    QTest::newRow("junk") << u"1;a;;;3;x;4"_s;
}

void tst_ListModels::linkedPearls()
{
    // Exactly the substring test, for every pearl index that could be asked.
    QFETCH(QString, pearlIndexes);
    const LinkedPearls linked(pearlIndexes);
    // The lowest value is written as a subtraction because 2147483648 does not fit an int, and the
    // list needs one common type.
    for (const qint32 pearl : {0, 1, 2, 3, 4, 7, 11, 12, 112, -1, 2147483647, -2147483647 - 1}) {
        const bool expected = pearlIndexes.contains(u";"_s + QString::number(pearl) + u";"_s);
        QVERIFY2(linked.contains(pearl) == expected, qPrintable(QString::number(pearl)));
    }
}

void tst_ListModels::proxyKeepsPersistentIndexesAcrossSorts()
{
    TextListModel model;
    model.setColumns({u"A"_s});
    model.replaceRows(rowsOf({{u"b"_s}, {u"c"_s}, {u"a"_s}}, 1));
    ListSortProxy proxy(&model);
    // Ascending order shows a, b, c, so "c" is at row 2. After the descending sort the same index
    // must report row 0, which requires the proxy to move its persistent indexes when it sorts;
    // selections in a view rely on this.
    const QPersistentModelIndex c = proxy.index(2, 0);
    QCOMPARE(c.data().toString(), u"c"_s);
    proxy.setSort(0, 1);
    QCOMPARE(c.row(), 0);
    QCOMPARE(c.data().toString(), u"c"_s);

    // A bold mark on a source row reaches the view as its sorted row.
    QSignalSpy changed(&proxy, &QAbstractItemModel::dataChanged);
    model.setBold(2, true); // "a", shown last
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
    QVERIFY(proxy.index(2, 0).data(Qt::FontRole).value<QFont>().bold());
}

// The testers check the models' rules on each signal and report violations as test failures. They
// are attached before the first rows, so the filling, sorting, marking and emptying below are all
// watched.
void tst_ListModels::modelTesterOnFilledAndRebuiltModels()
{
    ChainListModel model(ChainListKind::Cited);
    ListSortProxy proxy(&model);
    QAbstractItemModelTester sourceTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

    const auto rebuild = [&model](int from, int to) {
        model.beginRebuild();
        for (int i = from; i <= to; ++i)
            model.appendIfListed(i, linkedRecord(i % 7, i * 13, u"Author %1"_s.arg(i % 5)));
        model.endRebuild();
    };
    rebuild(1, 50);
    proxy.setSort(1, 1);
    model.beginBoldBatch();
    // Marks rows 0, 3 and so on up to 48, all within the 50 rows just built.
    for (int row = 0; row < 50; row += 3)
        model.setBold(row, true);
    model.endBoldBatch();
    model.setGreyed(4, true);
    // Rebuilds 51 rows while a sort, bold marks and a greyed row are in place, so leftovers from
    // the previous set would show up.
    rebuild(10, 60);
    proxy.columnClick(3);
    // From 1 to 0 the loop does not run, so this is a rebuild that ends with no rows.
    rebuild(1, 0);
    QCOMPARE(proxy.rowCount(), 0);

    TextListModel texts;
    ListSortProxy textProxy(&texts);
    QAbstractItemModelTester textTester(&texts, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester textProxyTester(&textProxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The columns are set with the testers already attached, so the change of column count is
    // checked as well.
    texts.setColumns({u"Rel"_s, u"Cited"_s});
    texts.replaceRows(rowsOf({{u"001"_s, u"0012"_s}, {u"002"_s, u"0003"_s}}, 2));
    textProxy.columnClick(2);
    texts.setBold(0, true);
    // Clearing while a sort and a bold mark are set ends the test on the step from filled to
    // empty.
    texts.clearRows();
}

// Supplies main() and the application object for this test program.
QTEST_MAIN(tst_ListModels)
#include "tst_listmodels.moc"
