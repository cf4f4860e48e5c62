#include "bibliography/CandidateTitleMatch.h"

bool CandidateTitleMatch::accepts(const QString &referenceTitle, const QString &candidateTitle)
{
    if (referenceTitle.isEmpty())
        return false;
    const QString reference = referenceTitle.toLower();
    const QString candidate = candidateTitle.toLower();
    return reference.contains(candidate.left(EndLength))
           || reference.contains(candidate.right(EndLength));
}

QString CandidateTitleMatch::firstAcceptedPK(const QString &referenceTitle,
                                             const QList<ArticleRecord> &candidates)
{
    for (const ArticleRecord &candidate : candidates) {
        if (accepts(referenceTitle, candidate.Title))
            return candidate.PK;
    }
    return QString();
}

bool CandidateTitleMatch::sameTitle(const QString &a, const QString &b)
{
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
}
