/*
 * Builds numbered records whose fields depend only on n, so repeated runs get identical chains.
 */
#include "SyntheticChain.h"

#include "chain/MASCitationChain.h"
#include "support/ChainBuilder.h"

ArticleRecord syntheticArticle(qint32 n)
{
    ArticleRecord record;
    record.PK = QString::number(1000000 + n);
    record.Title = QStringLiteral("Statistical Methods for Citation Analysis, Volume %1: Results").arg(n);
    record.Year = QStringLiteral("2004");
    record.FirstAuthor = QStringLiteral("Lee, Ann");
    // Counts cycle through 0 to 96: n = 97 gives 0 again.
    record.CitationCount = n % 97;
    return record;
}

void growChain(MASCitationChain &chain, qint32 size)
{
    for (qint32 n = 1; n <= size; ++n)
        ChainBuilder::append(chain, syntheticArticle(n));
}
