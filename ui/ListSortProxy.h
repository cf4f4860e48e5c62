#pragma once

#include <QAbstractProxyModel>
#include <QList>

class ListViewModel;

// Shows a ListViewModel's rows sorted as text by one column. SortKey is the
// 0-based sort column, SortOrder 0 for ascending and 1 for descending; both
// survive every rebuild of the rows. Rows with equal texts keep the order
// they were added in.
//
// A flat proxy of its own rather than QSortFilterProxyModel: the source
// sorts its rows itself (comparing its stored fields directly), which keeps
// a rebuild of tens of thousands of rows in the milliseconds.
class ListSortProxy : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit ListSortProxy(ListViewModel *source, QObject *parent = nullptr);

    int sortKey() const { return m_sortKey; }
    int sortOrder() const { return m_sortOrder; }
    void setSort(int sortKey, int sortOrder);

    // A click on the header of column `column` (1 for the first): the sort
    // column clicked again flips the order; another column becomes the sort
    // column with the order kept.
    void columnClick(int column);

    ListViewModel *listModel() const { return m_source; }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void resort(); // recomputes the mapping, without signals
    void resortKeepingPersistentIndexes();

    ListViewModel *m_source;
    int m_sortKey = 0;
    int m_sortOrder = 0;
    QList<int> m_sourceRowAt;    // proxy row -> source row
    QList<int> m_proxyRowOf;     // source row -> proxy row
};
