#pragma once

#include <QList>
#include <QString>
#include <span>

// The rows of a TextListModel under construction: cell texts row by row,
// plus the greyed mark of each row. Built off-screen and handed over in one
// piece, so a rebuild costs one model reset.
class ListRows
{
public:
    explicit ListRows(int columnCount) : m_columnCount(columnCount) {}

    int columnCount() const { return m_columnCount; }
    int count() const { return int(m_flags.size()); }
    void reserve(int rows);

    // Adds a row of empty cells and returns them for filling in. The span is
    // valid until the next appendRow().
    std::span<QString> appendRow();
    void setGreyed(int row, bool greyed);

    const QString &cell(int row, int column) const { return m_cells[qsizetype(row) * m_columnCount + column]; }

private:
    friend class TextListModel;

    int m_columnCount;
    QList<QString> m_cells;
    QList<quint8> m_flags;
};
