/*
 * Read-only lookups and text views of the chain's records. Indexes start at 1, so 0 means not
 * found, and the lowest match wins.
 */
#include "chain/MASCitationChain.h"

using namespace Qt::StringLiterals;

qint32 MASCitationChain::TitleIndex(const QString &Title) const
{
    // Unlike FindIndex, an empty title is searched for too and finds the first record without one.
    const QString wanted = Title.toLower();
    for (qint32 i = 1; i <= Count(); ++i) {
        if (recordAt(i).Title.toLower() == wanted)
            return i;
    }
    return 0;
}

qint32 MASCitationChain::ClusterIDIndex(qint32 ClusterID) const
{
    const double wanted = ClusterID;
    for (qint32 i = 1; i <= Count(); ++i) {
        bool isNumber = false;
        // Compared as numbers, so "007" matches 7, and an ID that is not a number is passed over.
        // A double holds each qint32 exactly.
        const double value = recordAt(i).ClusterID.toDouble(&isNumber);
        if (isNumber && value == wanted)
            return i;
    }
    return 0;
}

QStringList MASCitationChain::IndexItemStrArr(qint32 Index) const
{
    const ArticleRecord record = GetRecord(Index);
    return {record.CoAuthors, record.Year, record.Title, record.SourceName, record.SourceType,
            record.Abstract};
}

QString MASCitationChain::Reference(qint32 Index) const
{
    const ArticleRecord record = GetRecord(Index);
    return record.FirstAuthor + u" ("_s + record.Year + u")"_s + u" "_s + record.Title + u" "_s + record.SourceName;
}

QString MASCitationChain::LastFieldValue(qint32 Field) const
{
    if (Count() == 0)
        return {};
    const ArticleRecord &last = recordAt(Count());
    switch (Field) {
    case 0: return last.ClusterID;
    case 1: return last.Title;
    default: return {};
    }
}
