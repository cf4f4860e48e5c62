#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstring>

// Several texts written one after another into one allocation, each handed
// out as a QString that shares it: a decoded record's texts cost one
// allocation instead of one each. Such a QString behaves as any other: a
// copy shares the block, a change to a shared one copies it first, and the
// block is freed with the last text that uses it.
//
// Room is asked for up front; a text that would not fit is made as a QString
// of its own, so a wrong count costs speed, never a text.
class TextBlock
{
public:
    // Room for `texts` texts of `characters` characters in all.
    TextBlock(qsizetype characters, qsizetype texts);
    TextBlock(const TextBlock &) = delete;
    TextBlock &operator=(const TextBlock &) = delete;

    void append(QStringView text)
    {
        if (text.isEmpty())
            return;
        if (!makeRoom(text.size())) {
            m_overflow.append(text);
            return;
        }
        std::memcpy(m_end, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        m_end += text.size();
    }
    void append(QLatin1StringView text)
    {
        if (!makeRoom(text.size())) {
            m_overflow.append(text);
            return;
        }
        for (const char c : text)
            *m_end++ = char16_t(uchar(c));
    }

    // The text appended since the last take; a null QString when nothing was.
    QString take();

private:
    // Whether the text being written takes `characters` more in the block.
    bool makeRoom(qsizetype characters)
    {
        // Its terminating zero stays in the room too.
        return !m_overflowed && m_limit - m_end > characters ? true : overflow();
    }
    bool overflow();

    QString::DataPointer m_block; // holds one reference to the block
    char16_t *m_start = nullptr;  // of the text being written
    char16_t *m_end = nullptr;    // where its next character goes
    char16_t *m_limit = nullptr;  // end of the room
    // The text being written, when it did not fit.
    QString m_overflow;
    bool m_overflowed = false;
};
