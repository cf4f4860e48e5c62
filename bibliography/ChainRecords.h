#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <functional>

// Read access to the records of a chain, by 1-based chain index, for the
// writers here. The bibliography library sits below the chain, so it takes
// the records through this instead of the chain class itself.
struct ChainRecords
{
    qint32 count = 0;
    std::function<ArticleRecord(qint32 index)> recordAt;

    // Any chain-like object with IndexSize() and GetRecord(index).
    template<typename Chain>
    static ChainRecords of(const Chain &chain)
    {
        return {chain.IndexSize(), [&chain](qint32 index) { return chain.GetRecord(index); }};
    }

    // Records held in a list; list element 0 is chain index 1.
    static ChainRecords fromList(const QList<ArticleRecord> &records);
};
