/*
 * Puts a text order on the rows of a ListViewModel without moving them there. Two lists that are
 * inverses of each other carry the order: resort() fills them from the source, and the index
 * mapping and the forwarded change signals read them. A source reset recomputes them inside the
 * proxy's own reset, while a new sort key or order does so inside a layout change, which keeps
 * persistent indexes, such as a view's selection, on their rows.
 */
#include "ui/ListSortProxy.h"

#include "ui/ListViewModel.h"

ListSortProxy::ListSortProxy(ListViewModel *source, QObject *parent) : QAbstractProxyModel(parent), m_source(source)
{
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // The mapping must be renewed before endResetModel(), because views ask for rows again as soon
    // as that signal arrives.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        resort();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::dataChanged, this, &ListSortProxy::sourceDataChanged);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // The source may already hold rows, whose reset went by before these connections existed.
    resort();
}

void ListSortProxy::setSort(int sortKey, int sortOrder)
{
    m_sortKey = sortKey;
    m_sortOrder = sortOrder == 1 ? 1 : 0;
    resortKeepingPersistentIndexes();
}

void ListSortProxy::columnClick(int column)
{
    // Header columns count from 1 and sort keys from 0: with sort key 2, a click on column 3 flips
    // the order, and one on column 1 selects key 0.
    if (column == m_sortKey + 1)
        setSort(m_sortKey, 1 - m_sortOrder);
    else
        setSort(column - 1, m_sortOrder);
}

void ListSortProxy::sort(int column, Qt::SortOrder order)
{
    setSort(column, order == Qt::DescendingOrder ? 1 : 0);
}

void ListSortProxy::resort()
{
    const int rows = m_source->rowCount();
    // A key outside the columns, such as -1, leaves the rows in source order.
    if (m_sortKey >= 0 && m_sortKey < m_source->columnCount()) {
        m_sourceRowAt = m_source->sortedRows(m_sortKey, m_sortOrder == 1);
    } else {
        m_sourceRowAt.resize(rows);
        for (int row = 0; row < rows; ++row)
            m_sourceRowAt[row] = row;
    }
    // The inverse mapping: if m_sourceRowAt is {2, 0, 1}, source row 2 comes first and
    // m_proxyRowOf becomes {1, 2, 0}.
    m_proxyRowOf.resize(rows);
    for (int position = 0; position < rows; ++position)
        m_proxyRowOf[m_sourceRowAt[position]] = position;
}

void ListSortProxy::resortKeepingPersistentIndexes()
{
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The indexes are taken to source rows while the old mapping still stands; after resort() the
    // same proxy row can mean another source row.
    QList<QModelIndex> sourceOfBefore;
    sourceOfBefore.reserve(before.size());
    for (const QModelIndex &index : before)
        sourceOfBefore.append(mapToSource(index));
    resort();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &source : sourceOfBefore)
        after.append(mapFromSource(source));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ListSortProxy::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                      const QList<int> &roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    // The source's texts change only by resets; should one change in place,
    // the order may change with it.
    if (roles.isEmpty() || roles.contains(Qt::DisplayRole)) {
        resortKeepingPersistentIndexes();
        return;
    }
    // Neighbouring source rows can lie far apart here, so the signal spans the lowest to the
    // highest proxy row and may include unchanged rows. Source rows 0 and 1 at positions 5 and 2
    // give the range 2 to 5.
    int first = m_proxyRowOf.size();
    int last = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        first = qMin(first, m_proxyRowOf[row]);
        last = qMax(last, m_proxyRowOf[row]);
    }
    if (last >= 0)
        Q_EMIT dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

QModelIndex ListSortProxy::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= m_sourceRowAt.size() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ListSortProxy::parent(const QModelIndex &) const
{
    return {};
}

int ListSortProxy::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sourceRowAt.size());
}

int ListSortProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_source->columnCount();
}

QModelIndex ListSortProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this || proxyIndex.row() >= m_sourceRowAt.size())
        return {};
    return m_source->index(m_sourceRowAt[proxyIndex.row()], proxyIndex.column());
}

QModelIndex ListSortProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.model() != m_source || sourceIndex.row() >= m_proxyRowOf.size())
        return {};
    return createIndex(m_proxyRowOf[sourceIndex.row()], sourceIndex.column());
}

QVariant ListSortProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns are never moved, so the source's titles apply unchanged.
    if (orientation == Qt::Horizontal)
        return m_source->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}
