#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The rows of a list view in detail view, in the order they were added, as
// cell texts. Each row can be greyed (text colour RGB(100,100,100)) and bold.
// Subclasses hold the rows; sorting is the business of the ListSortProxy in
// front of the model, which never reorders them.
//
// Rows change only by a reset (a rebuild); the marks change by dataChanged.
class ListViewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum RowFlag : quint8 { GreyedFlag = 0x1, BoldFlag = 0x2 };

    explicit ListViewModel(QObject *parent = nullptr);

    // Removes all columns and rows, then sets the column titles.
    void setColumns(const QStringList &titles);
    QStringList columnTitles() const { return m_titles; }

    virtual QString cellText(int row, int column) const = 0;

    // The rows in the order a text sort by `column` shows them; rows with
    // equal texts keep the order they were added in, either way round.
    virtual QList<int> sortedRows(int column, bool descending) const;

    bool isGreyed(int row) const { return m_flags[row] & GreyedFlag; }
    bool isBold(int row) const { return m_flags[row] & BoldFlag; }
    void setGreyed(int row, bool greyed);

    // Shows at once unless a bold batch is open; then the changed rows are
    // redrawn together by endBoldBatch().
    void setBold(int row, bool bold);
    void beginBoldBatch();
    void endBoldBatch();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // Inside a subclass's model reset: the new rows' marks, bold cleared.
    void setRowFlags(QList<quint8> &&flags);
    void clearRowFlags();
    void appendRowFlags(quint8 flags) { m_flags.append(quint8(flags & ~BoldFlag)); }
    virtual void clearRowData() = 0;

    // Sorts row numbers with a comparison of two rows' cells.
    template<typename Less>
    QList<int> stableOrder(bool descending, Less less) const;

private:
    void setFlag(int row, quint8 flag, bool on, int role);
    void rowsChanged(int first, int last, int role);

    QStringList m_titles;
    QList<quint8> m_flags;
    bool m_boldBatchOpen = false;
    int m_boldBatchFirst = -1;
    int m_boldBatchLast = -1;
};

#include <algorithm>
#include <numeric>

template<typename Less>
QList<int> ListViewModel::stableOrder(bool descending, Less less) const
{
    QList<int> order(m_flags.size());
    std::iota(order.begin(), order.end(), 0);
    if (descending)
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), less);
    return order;
}
