/*
 * Keeps a list's texts and swaps them as a whole inside a model reset, so that views reread
 * everything; clearRows() is the same swap with no rows.
 */
#include "ui/TextListModel.h"

TextListModel::TextListModel(QObject *parent) : ListViewModel(parent) {}

void TextListModel::replaceRows(ListRows &&rows)
{
    Q_ASSERT(rows.columnCount() == columnCount());
    beginResetModel();
    m_rows = std::move(rows);
    // Done before the reset ends, so that texts and flags change together for the views.
    setRowFlags(std::move(m_rows.m_flags));
    endResetModel();
}

void TextListModel::clearRows()
{
    replaceRows(ListRows(columnCount()));
}

QString TextListModel::cellText(int row, int column) const
{
    return m_rows.cell(row, column);
}

QList<int> TextListModel::sortedRows(int column, bool descending) const
{
    // Compares as text, so "10" sorts before "9".
    return stableOrder(descending,
                       [this, column](int a, int b) { return m_rows.cell(a, column) < m_rows.cell(b, column); });
}

void TextListModel::clearRowData()
{
    m_rows = ListRows(columnCount());
}
