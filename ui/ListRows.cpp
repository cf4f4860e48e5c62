/*
 * Cell texts lie row after row in one flat list beside a list of one flag byte per row, so both
 * must grow together.
 */
#include "ui/ListRows.h"

#include "ui/ListViewModel.h"

void ListRows::reserve(int rows)
{
    m_cells.reserve(qsizetype(rows) * m_columnCount);
    m_flags.reserve(rows);
}

std::span<QString> ListRows::appendRow()
{
    const qsizetype start = m_cells.size();
    m_cells.resize(start + m_columnCount);
    m_flags.append(0);
    // Growing m_cells can move its storage, which invalidates earlier spans.
    return std::span<QString>(m_cells.data() + start, size_t(m_columnCount));
}

void ListRows::setGreyed(int row, bool greyed)
{
    if (greyed)
        m_flags[row] |= ListViewModel::GreyedFlag;
    else
        m_flags[row] &= quint8(~ListViewModel::GreyedFlag);
}
