#pragma once

#include "ui/ListRows.h"

#include <QAbstractTableModel>
#include <QStringList>

// A list view's rows as plain cell texts, in the order they were added. Each
// row can be greyed (text colour RGB(100,100,100)) and bold. Sorting is the
// business of the ListSortProxy in front of it; this model never reorders.
class ListViewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum RowFlag : quint8 { GreyedFlag = 0x1, BoldFlag = 0x2 };

    explicit ListViewModel(QObject *parent = nullptr);

    // Removes all columns and rows, then sets the column titles.
    void setColumns(const QStringList &titles);
    QStringList columnTitles() const { return m_titles; }

    // Throws all rows away and shows these instead, all of them not bold.
    void replaceRows(ListRows &&rows);
    void clearRows();

    const QString &cellText(int row, int column) const;
    bool isGreyed(int row) const { return m_rows.m_flags[row] & GreyedFlag; }
    bool isBold(int row) const { return m_rows.m_flags[row] & BoldFlag; }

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

private:
    void setFlag(int row, quint8 flag, bool on, int role);
    void rowsChanged(int first, int last, int role);

    QStringList m_titles;
    ListRows m_rows{0};
    bool m_boldBatchOpen = false;
    int m_boldBatchFirst = -1;
    int m_boldBatchLast = -1;
};
