/*
 * Merges a decoded page into the chain: each article is looked up, appended if new, and linked to
 * the pearl in the direction the page was asked for. The stale count of a link tells how many runs
 * have started since it was last made, with 0 meaning the current run.
 */
#include "chain/MASCitationChain.h"

namespace {

quint8 raised(quint8 staleCount)
{
    // Stops at 255, since wrapping to 0 would make an old link look like one made in this run.
    return staleCount == 255 ? staleCount : static_cast<quint8>(staleCount + 1);
}

} // namespace

bool MASCitationChain::isNoArticle(const ArticleRecord &Record)
{
    static const ArticleRecord noArticle = [] {
        ArticleRecord record;
        record.PK = QStringLiteral("null");
        return record;
    }();
    return Record == noArticle;
}

void MASCitationChain::raiseStaleCounts()
{
    for (ArticleRecord &record : m_articles) {
        if (record.CitesPearls.Linked)
            record.CitesPearls.StaleCount = raised(record.CitesPearls.StaleCount);
        if (record.CitedByPearls.Linked)
            record.CitedByPearls.StaleCount = raised(record.CitedByPearls.StaleCount);
    }
}

void MASCitationChain::linkForRun(PearlLink &Link, qint32 PearlIndex)
{
    // A set link with stale count 0 was already made in this run.
    if (Link.Linked && Link.StaleCount == 0)
        return;
    // May add nothing when the pearl is already listed; the count is reset all the same.
    addLink(Link, PearlIndex);
    Link.StaleCount = 0;
}

void MASCitationChain::mergeArticles(QList<ArticleRecord> Decoded, qint32 PearlIndex, Direction direction)
{
    for (ArticleRecord &article : Decoded) {
        if (isNoArticle(article))
            continue;
        std::optional<size_t> titleHash;
        qint32 k = findArticle(article, titleHash);
        if (k == 0) {
            // The decoded record itself goes into the chain.
            article.IsPearl = false;
            if (direction == Direction::CitedByPearl) {
                article.CitesPearls.Linked = false;
                article.CitedByPearls.StaleCount = 0;
            } else {
                article.CitedByPearls.Linked = false;
                article.CitesPearls.StaleCount = 0;
            }
            k = appendRecord(std::move(article), titleHash);
        }
        // Looked up after the append, which may move the records.
        ArticleRecord &record = recordAt(k);
        linkForRun(direction == Direction::CitedByPearl ? record.CitedByPearls : record.CitesPearls, PearlIndex);
    }
}
