/*
 * Scans the text once from the left in integer arithmetic: blanks, a sign, whole digits, then a
 * fraction of which only the first digit and whether a later one is non-zero are remembered.
 * Whatever follows the number is ignored.
 */
#include "ui/SearchYear.h"

#include <limits>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

qint16 searchYear(const QString &text)
{
    constexpr qint64 kLargest = std::numeric_limits<qint16>::max();
    // Past this the value is held at the ends anyway; stop before it overflows.
    constexpr qint64 kSaturated = kLargest + 2;

    qsizetype at = 0;
    const qsizetype size = text.size();
    while (at < size && (text.at(at) == u' ' || text.at(at) == u'\t'))
        ++at;
    bool negative = false;
    if (at < size && (text.at(at) == u'-' || text.at(at) == u'+')) {
        negative = text.at(at) == u'-';
        ++at;
    }

    bool anyDigit = false;
    qint64 whole = 0;
    for (; at < size && isDigit(text.at(at)); ++at) {
        anyDigit = true;
        // The cap is 32769, past both ends of the 16-bit range even when negated.
        whole = qMin(whole * 10 + (text.at(at).unicode() - u'0'), kSaturated);
    }

    if (at < size && text.at(at) == u'.') {
        ++at;
        // Only the fraction's relation to one half matters.
        int firstDigit = -1;
        bool restNonZero = false;
        for (; at < size && isDigit(text.at(at)); ++at) {
            anyDigit = true;
            const int digit = text.at(at).unicode() - u'0';
            if (firstDigit < 0)
                firstDigit = digit;
            else if (digit != 0)
                restNonZero = true;
        }
        const bool aboveHalf = firstDigit > 5 || (firstDigit == 5 && restNonZero);
        const bool exactlyHalf = firstDigit == 5 && !restNonZero;
        // With whole 1998, ".5" stays 1998 and ".51" gives 1999; with 1999, ".5" gives 2000. The
        // sign is applied afterwards, so -2.5 gives -2.
        if (aboveHalf || (exactlyHalf && whole % 2 == 1))
            whole = qMin(whole + 1, kSaturated);
    }

    // A lone sign or point ends here.
    if (!anyDigit)
        return 0;
    const qint64 value = negative ? -whole : whole;
    return qint16(qBound<qint64>(std::numeric_limits<qint16>::min(), value, kLargest));
}
