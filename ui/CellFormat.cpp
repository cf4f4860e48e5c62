/*
 * Writes the digits from the end of a fixed buffer towards its front, lowest digit first, so
 * nothing is reversed.
 */
#include "ui/CellFormat.h"

PaddedDigits::PaddedDigits(qint64 value, int digits)
{
    // Keeps room for the minus sign.
    digits = qBound(1, digits, kCapacity - 2);
    // Unsigned, so the magnitude of the lowest qint64 fits.
    quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
    int written = 0;
    do {
        m_chars[--m_start] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
        ++written;
    } while (magnitude != 0);
    for (; written < digits; ++written)
        m_chars[--m_start] = u'0';
    if (value < 0)
        m_chars[--m_start] = u'-';
}
