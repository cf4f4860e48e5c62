#include "ui/ListSortProxy.h"

#include "ui/ListViewModel.h"

ListSortProxy::ListSortProxy(ListViewModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    sort(m_sortKey, Qt::AscendingOrder);
}

void ListSortProxy::setSort(int sortKey, int sortOrder)
{
    m_sortKey = sortKey;
    m_sortOrder = sortOrder == 1 ? 1 : 0;
    sort(m_sortKey, m_sortOrder == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ListSortProxy::ColumnClick(int column)
{
    if (column == m_sortKey + 1)
        setSort(m_sortKey, 1 - m_sortOrder);
    else
        setSort(column - 1, m_sortOrder);
}

bool ListSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Straight to the stored texts: going through data() and QVariant would
    // cost more than the comparison itself on lists of many thousand rows.
    return m_source->cellText(left.row(), left.column()) < m_source->cellText(right.row(), right.column());
}

bool ListSortProxy::filterAcceptsRow(int, const QModelIndex &) const
{
    return true;
}
