/*
 * Holds the rows of one chain list, decides which articles get in, and supplies the cell texts and
 * the sort order. A rebuild calls beginRebuild(), then appendIfListed() per article, then
 * endRebuild(), with the row flags filled alongside the rows. Sorting moves no rows but returns
 * their numbers in the new order, which has to match the texts that cellText() gives.
 */
#include "ui/ChainListModel.h"

#include "chain/ArticleRecord.h"
#include "ui/CellFormat.h"

#include <algorithm>

namespace {

// Used for both showing and sorting; if the two used different widths, the order would no longer
// be that of the visible texts.
constexpr int kLinksDigits = 3;
constexpr int kCitationDigits = 4;

// Text order of two numbers as the cells show them, padded to `digits`.
bool paddedLess(qint64 a, qint64 b, int digits)
{
    return PaddedDigits(a, digits).view() < PaddedDigits(b, digits).view();
}

// The rows ordered as the texts of a padded number column sort. When every
// value fits the padded width without a sign, all texts have the same length
// and their order is the numbers' order: then the numbers are sorted in one
// contiguous array, with the row as tie-break, which keeps equal texts in
// their order and is much faster than comparing formatted texts.
template<typename Value>
QList<int> paddedColumnOrder(const QList<ChainRow> &rows, Value value, int digits, bool descending)
{
    // Becomes the first number too wide for the column: 1000 for three digits, 10000 for four.
    qint64 limit = 1;
    for (int d = 0; d < digits; ++d)
        limit *= 10;
    struct Key
    {
        qint64 number;
        int row;
    };
    QList<Key> keys;
    keys.reserve(rows.size());
    bool fits = true;
    for (int row = 0; row < rows.size(); ++row) {
        const qint64 number = value(rows[row]);
        // A single value out of range switches the whole column to comparing texts. With three
        // digits, 1000 then sorts before 999, because "1" comes before "9".
        fits = fits && number >= 0 && number < limit;
        keys.append({number, row});
    }
    // Different numbers never give the same padded text, so only equal numbers are ties.
    const auto less = [&](const Key &a, const Key &b) {
        if (a.number != b.number)
            return fits ? a.number < b.number : paddedLess(a.number, b.number, digits);
        return false;
    };
    // std::sort is not stable, so ties are settled by row number. Descending order swaps the
    // arguments instead of reversing the result, so tied rows stay in ascending row order in both
    // directions.
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
        if (descending ? less(b, a) : less(a, b))
            return true;
        if (descending ? less(a, b) : less(b, a))
            return false;
        return a.row < b.row;
    });
    QList<int> order;
    order.reserve(keys.size());
    for (const Key &key : keys)
        order.append(key.row);
    return order;
}

} // namespace

ChainRow ChainRow::of(ChainListKind kind, qint32 index, const ArticleRecord &record)
{
    ChainRow row;
    row.index = index;
    // Only the citing list takes the count of pearls the article cites; the pearl list uses the
    // same direction as the cited list.
    row.links = kind == ChainListKind::Citing ? record.CitesPearls.LinkCount : record.CitedByPearls.LinkCount;
    row.citations = record.CitationCount;
    row.firstAuthor = record.FirstAuthor;
    row.year = record.Year;
    row.title = record.Title;
    row.sourceName = record.SourceName;
    row.PK = record.PK;
    return row;
}

ChainListModel::ChainListModel(ChainListKind kind, QObject *parent) : ListViewModel(parent), m_kind(kind)
{
    setColumns(columnTitles(kind));
}

QStringList ChainListModel::columnTitles(ChainListKind kind)
{
    const QString first = kind == ChainListKind::Citing ? QStringLiteral("Cites") : QStringLiteral("Cited By");
    return {first,
            QStringLiteral("Cited"),
            QStringLiteral("Author"),
            QStringLiteral("Year"),
            QStringLiteral("Title"),
            QStringLiteral("Source"),
            QStringLiteral("PK"),
            QStringLiteral("GI")};
}

// The conditions do not exclude each other: a pearl linked in both directions can be in all three
// lists. Suppressed keeps an article out of the cited and citing lists, but not out of the pearl
// list.
bool ChainListModel::lists(ChainListKind kind, const ArticleRecord &record)
{
    switch (kind) {
    case ChainListKind::Cited:
        return record.CitedByPearls.Linked && !record.Suppressed;
    case ChainListKind::Pearl:
        return record.IsPearl;
    case ChainListKind::Citing:
        return record.CitesPearls.Linked && !record.Suppressed;
    }
    return false;
}

bool ChainListModel::greys(ChainListKind kind, const ArticleRecord &record)
{
    return kind != ChainListKind::Pearl && record.IsPearl;
}

void ChainListModel::beginRebuild()
{
    beginResetModel();
    m_rows.clear(); // keeps the capacity
    clearRowFlags();
}

void ChainListModel::appendIfListed(qint32 index, const ArticleRecord &record)
{
    if (!lists(m_kind, record))
        return;
    // Row and flags are appended as a pair, because they belong together by position.
    m_rows.append(ChainRow::of(m_kind, index, record));
    appendRowFlags(greys(m_kind, record) ? GreyedFlag : 0);
}

void ChainListModel::endRebuild()
{
    endResetModel();
}

QString ChainListModel::cellText(const ChainRow &row, int column)
{
    switch (column) {
    case 0:
        return paddedNumber(row.links, kLinksDigits);
    case 1:
        return paddedNumber(row.citations, kCitationDigits);
    case 2:
        return row.firstAuthor;
    case 3:
        return row.year;
    case 4:
        return row.title;
    case 5:
        return row.sourceName;
    case 6:
        return row.PK;
    case kGIColumn:
        return QString::number(row.index);
    default:
        return {};
    }
}

QString ChainListModel::cellText(int row, int column) const
{
    // The row is not checked, so it must lie between 0 and the row count less one.
    return cellText(m_rows[row], column);
}

QList<int> ChainListModel::sortedRows(int column, bool descending) const
{
    // Compares with QString's own operator, by character code and not by locale, so "Z" sorts
    // before "a". Years are texts too and sort the same way.
    const auto byText = [this, descending](const QString ChainRow::*field) {
        return stableOrder(descending, [this, field](int a, int b) { return m_rows[a].*field < m_rows[b].*field; });
    };
    switch (column) {
    case 0:
        return paddedColumnOrder(m_rows, [](const ChainRow &row) { return row.links; }, kLinksDigits, descending);
    case 1:
        return paddedColumnOrder(m_rows, [](const ChainRow &row) { return row.citations; }, kCitationDigits,
                                 descending);
    case 2:
        return byText(&ChainRow::firstAuthor);
    case 3:
        return byText(&ChainRow::year);
    case 4:
        return byText(&ChainRow::title);
    case 5:
        return byText(&ChainRow::sourceName);
    case 6:
        return byText(&ChainRow::PK);
    case kGIColumn:
        // No padding: "10" sorts before "9", as the text does.
        return stableOrder(descending,
                           [this](int a, int b) { return paddedLess(m_rows[a].index, m_rows[b].index, 1); });
    default:
        return ListViewModel::sortedRows(column, descending);
    }
}

// Drops the rows alone: unlike beginRebuild(), it starts no reset and leaves the row flags as they
// are.
void ChainListModel::clearRowData()
{
    m_rows.clear();
}
