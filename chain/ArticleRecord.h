#pragma once

#include "PearlLink.h"

#include <QString>
#include <QtGlobal>

// The record of one article. A value type: copies are independent.
// A default-constructed record is "the empty record".
struct ArticleRecord
{
    QString PK;             // service publication ID, decimal digits; "null" when the service gave none
    QString ClusterID;      // never filled by the program
    qint32 CitationCount = 0;   // stored 32 bits wide so service counts above 32767 keep their value
    qint32 ReferenceCount = 0;
    QString SourceType;     // "Journal", "Conference" or empty
    QString Year;           // "n/a" when the service reports 0
    QString Title;
    QString Abstract;
    QString FirstAuthor;    // "Last, First"
    QString CoAuthors;      // "Last, First, " for every further author
    QString SourceName;
    QString Keywords;       // each keyword followed by ","
    QString DOI;
    QString FullVersionURL; // first full-text URL containing ".pdf", else "n/a"
    PearlLink CitedByPearls; // pearls whose reference lists contain this article
    PearlLink CitesPearls;   // pearls that this article cites
    bool IsPearl = false;
    bool Suppressed = false;

    bool operator==(const ArticleRecord &) const = default;
};
// Its members are all relocatable, so the chain's list grows by moving
// memory instead of copying every record's texts.
Q_DECLARE_TYPEINFO(ArticleRecord, Q_RELOCATABLE_TYPE);
