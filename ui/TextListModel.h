#pragma once

#include "ui/ListRows.h"
#include "ui/ListViewModel.h"

// A list whose rows are plain texts, filled in one piece (the search result
// list).
class TextListModel : public ListViewModel
{
    Q_OBJECT

public:
    explicit TextListModel(QObject *parent = nullptr);

    // Throws all rows away and shows these instead, none of them bold.
    void replaceRows(ListRows &&rows);
    void clearRows();

    QString cellText(int row, int column) const override;
    QList<int> sortedRows(int column, bool descending) const override;

protected:
    void clearRowData() override;

private:
    ListRows m_rows{0};
};
