#include "bibliography/CandidateTitleMatch.h"

namespace {

// Lower case, with typographic double quotes and apostrophes as straight
// ones. One character stays one character, so heads and tails keep their
// length.
QString comparable(const QString &title)
{
    QString out = title.toLower();
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: c = u'"'; break;
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: c = u'\''; break;
        default: break;
        }
    }
    return out;
}

} // namespace

bool CandidateTitleMatch::accepts(const QString &referenceTitle, const QString &candidateTitle)
{
    if (referenceTitle.isEmpty())
        return false;
    // The service gives straight double quotes as typographic ones, and other
    // tools write either form.
    const QString reference = comparable(referenceTitle);
    const QString candidate = comparable(candidateTitle);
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
