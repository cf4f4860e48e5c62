/*
 * Serves titles, texts and row marks to views; the texts come from the subclass through
 * cellText(), the marks from one flag byte per row kept here. The flag list also gives the row
 * count, so a subclass must replace its rows and their flags together within one model reset. Mark
 * changes pass through setFlag(), which signals at once or, for bold in an open batch, widens a
 * range that endBoldBatch() reports in one signal.
 */
#include "ui/ListViewModel.h"

#include <QColor>
#include <QFont>

namespace {

QFont boldFont()
{
    // Only the weight is set, so the view's own font supplies the rest.
    QFont font;
    font.setBold(true);
    return font;
}

} // namespace

ListViewModel::ListViewModel(QObject *parent) : QAbstractTableModel(parent) {}

void ListViewModel::setColumns(const QStringList &titles)
{
    beginResetModel();
    m_titles = titles;
    clearRowData();
    m_flags.clear();
    endResetModel();
}

QList<int> ListViewModel::sortedRows(int column, bool descending) const
{
    // Each text is fetched once up front, since the sort compares it many times. The comparison
    // goes by character code, so "Z" comes before "a".
    QStringList keys;
    keys.reserve(m_flags.size());
    for (int row = 0; row < m_flags.size(); ++row)
        keys.append(cellText(row, column));
    return stableOrder(descending, [&keys](int a, int b) { return keys[a] < keys[b]; });
}

void ListViewModel::setRowFlags(QList<quint8> &&flags)
{
    m_flags = std::move(flags);
    for (quint8 &rowFlags : m_flags)
        rowFlags &= quint8(~BoldFlag);
    // The collected range names rows of the old list, so it is dropped with them.
    m_boldBatchFirst = m_boldBatchLast = -1;
}

void ListViewModel::clearRowFlags()
{
    m_flags.clear();
    m_boldBatchFirst = m_boldBatchLast = -1;
}

void ListViewModel::setGreyed(int row, bool greyed)
{
    setFlag(row, GreyedFlag, greyed, Qt::ForegroundRole);
}

void ListViewModel::setBold(int row, bool bold)
{
    setFlag(row, BoldFlag, bold, Qt::FontRole);
}

void ListViewModel::beginBoldBatch()
{
    m_boldBatchOpen = true;
    m_boldBatchFirst = m_boldBatchLast = -1;
}

void ListViewModel::endBoldBatch()
{
    m_boldBatchOpen = false;
    // A batch that changed no row sends no signal.
    if (m_boldBatchFirst >= 0)
        rowsChanged(m_boldBatchFirst, m_boldBatchLast, Qt::FontRole);
    m_boldBatchFirst = m_boldBatchLast = -1;
}

void ListViewModel::setFlag(int row, quint8 flag, bool on, int role)
{
    quint8 &flags = m_flags[row];
    const quint8 wanted = on ? quint8(flags | flag) : quint8(flags & ~flag);
    // Setting a mark a row already has causes no redraw and does not widen the batch.
    if (wanted == flags)
        return;
    flags = wanted;
    if (m_boldBatchOpen && role == Qt::FontRole) {
        // -1 stands for no row yet and would win every qMin(), so the first row sets the lower
        // bound directly. Rows 7 and then 3 give 3 to 7.
        m_boldBatchFirst = m_boldBatchFirst < 0 ? row : qMin(m_boldBatchFirst, row);
        m_boldBatchLast = qMax(m_boldBatchLast, row);
        return;
    }
    rowsChanged(row, row, role);
}

void ListViewModel::rowsChanged(int first, int last, int role)
{
    // A mark applies to the whole row, so the signal covers every column.
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1), {role});
}

int ListViewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_flags.size());
}

int ListViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant ListViewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::ForegroundRole:
        if (isGreyed(index.row()))
            return QColor(100, 100, 100);
        return {};
    case Qt::FontRole:
        if (isBold(index.row())) {
            static const QFont bold = boldFont();
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    return {};
}
