#pragma once

#include <QString>
#include <QtGlobal>

// The link of one article to a set of pearls, in one direction.
// Invariants: Linked == (LinkCount >= 1); PearlIndexes holds exactly LinkCount
// entries of the form ";<index>;", no index twice.
struct PearlLink
{
    bool Linked = false;
    qint16 LinkCount = 0;
    // 0 while the link is current for the AddPearl run in progress; only
    // whether it is zero is ever read. Raising it saturates at 255.
    quint8 StaleCount = 0;
    QString PearlIndexes;

    // The ";<index>;" entry that PearlIndexes holds for a pearl.
    static QString entryFor(qint32 pearlIndex);

    bool operator==(const PearlLink &) const = default;
};
Q_DECLARE_TYPEINFO(PearlLink, Q_RELOCATABLE_TYPE);
