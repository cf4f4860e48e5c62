/*
 * Carries records and event history between a live chain and plain values; the loop starts at 1
 * because chain indexes do.
 */
#include "chain/ChainSession.h"

#include "chain/MASCitationChain.h"

ChainSession ChainSession::of(const MASCitationChain &chain)
{
    ChainSession session;
    session.records.reserve(chain.Count());
    for (qint32 i = 1; i <= chain.Count(); ++i)
        session.records.append(chain.GetRecord(i));
    session.eventHistory = chain.EventHistory();
    return session;
}

bool ChainSession::restoreInto(MASCitationChain &chain) const
{
    return chain.restore(records, eventHistory);
}
