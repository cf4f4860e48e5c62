// The list models on their own: cell formatting, the chain lists' row rules,
// the sort proxy's text sort and header-click rule, bold batches.

#include "UiTestSupport.h"

#include "ui/CellFormat.h"
#include "ui/ListViewModel.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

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
    void modelTesterOnFilledAndRebuiltModels();
};

void tst_ListModels::paddedNumber_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 as 000") << qint64(0) << 3 << QStringLiteral("000");
    QTest::newRow("5 as 000") << qint64(5) << 3 << QStringLiteral("005");
    QTest::newRow("5 as 0000") << qint64(5) << 4 << QStringLiteral("0005");
    QTest::newRow("57 as 0000") << qint64(57) << 4 << QStringLiteral("0057");
    QTest::newRow("1234 not cut by 000") << qint64(1234) << 3 << QStringLiteral("1234");
    QTest::newRow("12000 not cut by 0000") << qint64(12000) << 4 << QStringLiteral("12000");
    QTest::newRow("negative keeps its sign first") << qint64(-5) << 3 << QStringLiteral("-005");
}

void tst_ListModels::paddedNumber()
{
    QFETCH(qint64, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(PaddedNumber(value, digits), text);
}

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
    const std::pair<ChainListKind, QChar> kinds[] = {
        {ChainListKind::Cited, u'C'}, {ChainListKind::Pearl, u'P'}, {ChainListKind::Citing, u'X'}};
    for (const auto &[kind, letter] : kinds) {
        if (ChainListModel::lists(kind, record))
            got += ChainListModel::greys(kind, record) ? letter.toLower() : letter;
    }
    QCOMPARE(got, lists);
}

void tst_ListModels::cellTexts()
{
    ArticleRecord record;
    record.CitedByPearls.LinkCount = 1;
    record.CitesPearls.LinkCount = 12;
    record.CitationCount = 57;
    record.FirstAuthor = QStringLiteral("Smith, Ann");
    record.Year = QStringLiteral("1999");
    record.Title = QStringLiteral("On Things");
    record.SourceName = QStringLiteral("Journal of Stuff");
    record.PK = QStringLiteral("4711");

    QString cells[ChainListModel::ColumnCount];
    ChainListModel::fillCells(ChainListKind::Cited, 42, record, cells);
    QCOMPARE(QStringList(std::begin(cells), std::end(cells)),
             QStringList({u"001"_s, u"0057"_s, u"Smith, Ann"_s, u"1999"_s, u"On Things"_s, u"Journal of Stuff"_s, u"4711"_s, u"42"_s}));

    // The citing list counts the pearls the article cites.
    ChainListModel::fillCells(ChainListKind::Citing, 42, record, cells);
    QCOMPARE(cells[0], QStringLiteral("012"));
    ChainListModel::fillCells(ChainListKind::Pearl, 42, record, cells);
    QCOMPARE(cells[0], QStringLiteral("001"));
}

void tst_ListModels::columnTitles()
{
    const QStringList rest = {u"Cited"_s, u"Author"_s, u"Year"_s, u"Title"_s, u"Source"_s, u"PK"_s, u"GI"_s};
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Cited), QStringList{u"Cited By"_s} + rest);
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Pearl), QStringList{u"Cited By"_s} + rest);
    QCOMPARE(ChainListModel::columnTitles(ChainListKind::Citing), QStringList{u"Cites"_s} + rest);
}

namespace {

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
    ListViewModel model;
    model.setColumns({u"A"_s, u"B"_s});
    ListSortProxy proxy(&model);
    model.replaceRows(rowsOf({{u"0057"_s, u"first"_s}, {u"12000"_s, u"second"_s}, {u"0057"_s, u"third"_s}, {u"9999"_s, u"fourth"_s},
                              {u"b"_s, u"fifth"_s}, {u"B"_s, u"sixth"_s}},
                             2));

    // Texts, not numbers: 12000 sorts before 9999; upper case before lower.
    proxy.setSort(0, 0);
    QCOMPARE(shown(proxy, 1), QStringList({u"first"_s, u"third"_s, u"second"_s, u"fourth"_s, u"sixth"_s, u"fifth"_s}));
    // Descending keeps equal texts in the order they were added.
    proxy.setSort(0, 1);
    QCOMPARE(shown(proxy, 1), QStringList({u"fifth"_s, u"sixth"_s, u"fourth"_s, u"second"_s, u"first"_s, u"third"_s}));
}

void tst_ListModels::columnClickRule()
{
    ListViewModel model;
    model.setColumns({u"Cited By"_s, u"Cited"_s, u"Author"_s, u"Year"_s});
    ListSortProxy proxy(&model);
    QCOMPARE(proxy.SortKey(), 0);
    QCOMPARE(proxy.SortOrder(), 0);

    proxy.ColumnClick(1); // the sort column again: flips
    QCOMPARE(proxy.SortOrder(), 1);
    proxy.ColumnClick(1);
    QCOMPARE(proxy.SortOrder(), 0);
    proxy.ColumnClick(1);
    proxy.ColumnClick(4); // another column: order kept
    QCOMPARE(proxy.SortKey(), 3);
    QCOMPARE(proxy.SortOrder(), 1);
    proxy.ColumnClick(4);
    QCOMPARE(proxy.SortKey(), 3);
    QCOMPARE(proxy.SortOrder(), 0);
    QCOMPARE(proxy.sortColumn(), 3);
    QCOMPARE(proxy.sortOrder(), Qt::AscendingOrder);
}

void tst_ListModels::rowsSurviveSortChangesAndRebuilds()
{
    ListViewModel model;
    model.setColumns({u"A"_s, u"B"_s});
    ListSortProxy proxy(&model);
    proxy.setSort(1, 1);
    model.replaceRows(rowsOf({{u"1"_s, u"a"_s}, {u"2"_s, u"c"_s}, {u"3"_s, u"b"_s}}, 2));
    QCOMPARE(shown(proxy, 0), QStringList({u"2"_s, u"3"_s, u"1"_s}));
    model.replaceRows(rowsOf({{u"4"_s, u"x"_s}, {u"5"_s, u"z"_s}}, 2));
    QCOMPARE(shown(proxy, 0), QStringList({u"5"_s, u"4"_s}));
    QCOMPARE(proxy.SortKey(), 1);
    QCOMPARE(proxy.SortOrder(), 1);
}

void tst_ListModels::boldBatchRedrawsOnce()
{
    ListViewModel model;
    model.setColumns({u"A"_s, u"B"_s});
    model.replaceRows(rowsOf({{u"1"_s}, {u"2"_s}, {u"3"_s}, {u"4"_s}}, 2));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setBold(0, false); // already plain: nothing to redraw
    QCOMPARE(changed.count(), 0);

    model.beginBoldBatch();
    model.setBold(1, true);
    model.setBold(3, true);
    model.setBold(0, false);
    QCOMPARE(changed.count(), 0);
    model.endBoldBatch();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(3, 1));

    for (int column = 0; column < 2; ++column) {
        QVERIFY(model.index(1, column).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model.index(2, column).data(Qt::FontRole).isValid());
    }

    model.beginBoldBatch();
    model.endBoldBatch(); // nothing changed: no redraw
    QCOMPARE(changed.count(), 1);
}

void tst_ListModels::replaceRowsClearsBoldKeepsGreyed()
{
    ListViewModel model;
    model.setColumns({u"A"_s});
    ListRows rows = rowsOf({{u"1"_s}, {u"2"_s}}, 1);
    rows.setGreyed(1, true);
    model.replaceRows(std::move(rows));
    QVERIFY(!model.isGreyed(0));
    QVERIFY(model.isGreyed(1));
    QCOMPARE(model.index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(100, 100, 100));
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());

    model.setBold(0, true);
    model.setGreyed(0, true);
    ListRows again = rowsOf({{u"1"_s}, {u"2"_s}}, 1);
    model.replaceRows(std::move(again));
    QVERIFY(!model.isBold(0));
    QVERIFY(!model.isGreyed(0));
}

void tst_ListModels::modelTesterOnFilledAndRebuiltModels()
{
    ChainListModel model(ChainListKind::Cited);
    ListSortProxy proxy(&model);
    QAbstractItemModelTester sourceTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QList<QStringList> texts;
    for (int i = 1; i <= 50; ++i)
        texts.append({PaddedNumber(i % 7, 3), PaddedNumber(i * 13, 4), u"Author %1"_s.arg(i % 5),
                      u"2001"_s, u"Title"_s, u"Source"_s, QString::number(i), QString::number(i)});
    model.replaceRows(rowsOf(texts, ChainListModel::ColumnCount));
    proxy.setSort(1, 1);
    model.beginBoldBatch();
    for (int row = 0; row < 50; row += 3)
        model.setBold(row, true);
    model.endBoldBatch();
    model.setGreyed(4, true);
    model.replaceRows(rowsOf(texts.mid(10), ChainListModel::ColumnCount));
    proxy.ColumnClick(3);
    model.clearRows();
    QCOMPARE(proxy.rowCount(), 0);
}

QTEST_MAIN(tst_ListModels)
#include "tst_listmodels.moc"
