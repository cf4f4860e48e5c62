#pragma once

#include <QSortFilterProxyModel>

class ListViewModel;

// Shows a ListViewModel's rows sorted as text by one column. SortKey is the
// 0-based sort column, SortOrder 0 for ascending and 1 for descending; both
// survive every rebuild of the rows. Rows with equal texts keep the order
// they were added in.
class ListSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit ListSortProxy(ListViewModel *source, QObject *parent = nullptr);

    int SortKey() const { return m_sortKey; }
    int SortOrder() const { return m_sortOrder; }
    void setSort(int sortKey, int sortOrder);

    // A click on the header of column `column` (1 for the first): the sort
    // column clicked again flips the order; another column becomes the sort
    // column with the order kept.
    void ColumnClick(int column);

    ListViewModel *listModel() const { return m_source; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    ListViewModel *m_source;
    int m_sortKey = 0;
    int m_sortOrder = 0;
};
