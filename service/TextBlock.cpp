#include "TextBlock.h"

#include <utility>

TextBlock::TextBlock(qsizetype characters, qsizetype texts)
{
    // Each text is followed by a terminating zero, as QString keeps one.
    const qsizetype room = characters + texts;
    if (room <= 0)
        return;
    auto [header, data] = QTypedArrayData<char16_t>::allocate(room);
    if (header == nullptr || data == nullptr)
        return; // every text is then made on its own
    m_block = QString::DataPointer(header, data, 0);
    m_start = m_end = data;
    m_limit = data + room;
}

bool TextBlock::overflow()
{
    // The text so far goes on in a QString of its own.
    if (!m_overflowed) {
        m_overflow = QStringView(m_start, m_end - m_start).toString();
        m_overflowed = true;
        m_end = m_start;
    }
    return false;
}

QString TextBlock::take()
{
    if (m_overflowed) {
        m_overflowed = false;
        return std::exchange(m_overflow, QString());
    }
    if (m_end == m_start)
        return QString();
    *m_end = u'\0';
    QString::DataPointer text(m_block); // one more reference to the block
    text.setBegin(m_start);
    text.size = m_end - m_start;
    m_start = m_end = m_end + 1;
    return QString(std::move(text));
}
