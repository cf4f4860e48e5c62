#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QString>

class MASCitationChain;

// How one of the window's lists is sorted, as the window hands it over.
struct SessionListSort
{
    QString list;   // the window's name for the list
    qint32 column = 0;
    bool descending = false;

    bool operator==(const SessionListSort &) const = default;
};

// Everything a saved session holds: the whole chain (every record with its
// links, flags and stale counts, and the event history) and the window's
// state that goes with it, as plain values.
struct ChainSession
{
    QList<ArticleRecord> records; // element 0 is chain index 1
    QString eventHistory;
    QString pearlListFileName;
    QString dataSource;
    QList<SessionListSort> listSorts;

    // The chain's records and history; the window's values are left empty.
    static ChainSession of(const MASCitationChain &chain);

    // Puts the records and history into the chain; false (chain unchanged)
    // while the chain is busy.
    bool restoreInto(MASCitationChain &chain) const;

    bool operator==(const ChainSession &) const = default;
};
