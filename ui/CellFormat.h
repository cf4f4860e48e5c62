#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// A number in decimal with leading zeros up to `digits` digits, never cut:
// (5, 3) gives "005", (12000, 4) gives "12000", (-5, 3) gives "-005". The
// zeros make the lists' text sort follow the numbers. Held on the stack, so
// sorting can compare such texts without allocating them.
class PaddedDigits
{
public:
    PaddedDigits(qint64 value, int digits);

    QStringView view() const { return QStringView(m_chars + m_start, kCapacity - m_start); }

private:
    static constexpr int kCapacity = 32;
    char16_t m_chars[kCapacity];
    int m_start = kCapacity;
};

inline QString paddedNumber(qint64 value, int digits)
{
    return PaddedDigits(value, digits).view().toString();
}
