#include "ui/LinkedPearls.h"

#include <algorithm>
#include <limits>

LinkedPearls::LinkedPearls(QStringView text)
{
    // Every ";" may open an entry, also one that closes the entry before it,
    // so entries that share a delimiter are found as the substring test would.
    for (qsizetype open = text.indexOf(u';'); open >= 0; open = text.indexOf(u';', open + 1)) {
        qsizetype pos = open + 1;
        const bool negative = pos < text.size() && text[pos] == u'-';
        if (negative)
            ++pos;
        const qsizetype digitsStart = pos;
        qint64 value = 0;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && pos - digitsStart < 11) {
            value = value * 10 + (text[pos].unicode() - u'0');
            ++pos;
        }
        const qsizetype digits = pos - digitsStart;
        if (digits == 0 || pos >= text.size() || text[pos] != u';')
            continue;
        // Only the way a number is written in decimal: no leading zeros, no "-0".
        if (digits > 1 && text[digitsStart] == u'0')
            continue;
        if (negative && value == 0)
            continue;
        value = negative ? -value : value;
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            continue;
        m_sorted.append(qint32(value));
    }
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sorted.erase(std::unique(m_sorted.begin(), m_sorted.end()), m_sorted.end());
}

bool LinkedPearls::contains(qint32 pearl) const
{
    return std::binary_search(m_sorted.cbegin(), m_sorted.cend(), pearl);
}
