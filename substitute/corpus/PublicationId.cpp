/*
 * Turns the identifiers of two paper sources into integers of one numbering. Each part of an
 * Anthology ID gets decimal digits of its own, so two such IDs never share a number; the highest,
 * for Z99-9999i, is 269,999,999, well below the Semantic Scholar offset.
 */
#include "substitute/corpus/PublicationId.h"

namespace PublicationId
{

std::optional<std::int64_t> fromAanId(const QString &aanId)
{
    // Letter, two year digits, "-", four digits, an optional letter a-i.
    if (aanId.size() != 8 && aanId.size() != 9)
        return std::nullopt;
    const QChar letter = aanId[0];
    if (letter < QLatin1Char('A') || letter > QLatin1Char('Z') || aanId[3] != QLatin1Char('-'))
        return std::nullopt;
    const int digitPositions[] = {1, 2, 4, 5, 6, 7};
    for (int p : digitPositions) {
        // isDigit also accepts digits of other scripts; only 0 to 9 pass here.
        if (!aanId[p].isDigit() || aanId[p].unicode() > '9')
            return std::nullopt;
    }
    std::int64_t suffix = 0;
    if (aanId.size() == 9) {
        const QChar s = aanId[8];
        if (s < QLatin1Char('a') || s > QLatin1Char('i'))
            return std::nullopt;
        suffix = s.unicode() - 'a' + 1;
    }
    const std::int64_t year = aanId.mid(1, 2).toLongLong();
    const std::int64_t number = aanId.mid(4, 4).toLongLong();
    return (letter.unicode() - 'A' + 1) * 10'000'000 + year * 100'000 + number * 10 + suffix;
}

std::int64_t fromSemanticScholarCorpusId(std::int64_t corpusId)
{
    return semanticScholarOffset + corpusId;
}

} // namespace PublicationId
