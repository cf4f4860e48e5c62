#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QString>

// Whether a title-search result is the article an imported reference names:
// the reference's title must contain the candidate's first or last 16
// characters (the whole title when shorter), ignoring letter case and taking
// straight and typographic double quotes (and apostrophes) as the same.
namespace CandidateTitleMatch {

constexpr qsizetype EndLength = 16;

// An empty candidate title is contained in every non-empty reference title;
// an empty reference title contains nothing.
bool accepts(const QString &referenceTitle, const QString &candidateTitle);

// The PK of the first accepted candidate in the service's order; later
// candidates are not looked at, even when that PK is unusable. Empty text
// when none is accepted.
QString firstAcceptedPK(const QString &referenceTitle, const QList<ArticleRecord> &candidates);

// Whether two titles are the same title: equal when letter case and the
// blanks between and around words are ignored. A saved ID is checked this way
// against the title saved with it.
bool sameTitle(const QString &a, const QString &b);

} // namespace CandidateTitleMatch
