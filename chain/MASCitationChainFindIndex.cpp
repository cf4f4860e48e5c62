#include "chain/MASCitationChain.h"

// Three passes, each deciding only when the earlier ones found nothing:
// PK (the record's side in lower case), title (both sides in lower case,
// nothing else normalised), cluster ID (exact). Each returns the lowest
// matching index.

qint32 MASCitationChain::FindIndex(const QString &PK, const QString &AK, const QString &Title) const
{
    return m_linearLookup ? findIndexLinear(PK, AK, Title) : findIndexHashed(PK, AK, Title);
}

qint32 MASCitationChain::findIndexHashed(const QString &PK, const QString &AK, const QString &Title,
                                         std::optional<size_t> *titleHash) const
{
    if (!PK.isEmpty()) {
        if (const qint32 found = m_index.byPK(PK))
            return found;
    }
    if (!Title.isEmpty()) {
        if (const qint32 found = m_index.byTitle(Title, titleHash))
            return found;
    }
    if (!AK.isEmpty())
        return m_index.byClusterID(AK);
    return 0;
}

qint32 MASCitationChain::findArticle(const ArticleRecord &Article, std::optional<size_t> &titleHash) const
{
    if (m_linearLookup)
        return findIndexLinear(Article.PK, QString(), Article.Title);
    return findIndexHashed(Article.PK, QString(), Article.Title, &titleHash);
}

qint32 MASCitationChain::findIndexLinear(const QString &PK, const QString &AK, const QString &Title) const
{
    if (!PK.isEmpty()) {
        for (qint32 i = 1, end = Count(); i <= end; ++i) {
            if (recordAt(i).PK.toLower() == PK)
                return i;
        }
    }
    if (!Title.isEmpty()) {
        const QString wanted = Title.toLower();
        for (qint32 i = 1, end = Count(); i <= end; ++i) {
            if (recordAt(i).Title.toLower() == wanted)
                return i;
        }
    }
    if (!AK.isEmpty()) {
        for (qint32 i = 1, end = Count(); i <= end; ++i) {
            if (recordAt(i).ClusterID == AK)
                return i;
        }
    }
    return 0;
}
