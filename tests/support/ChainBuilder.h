#pragma once

#include "chain/ArticleRecord.h"

#include <QList>
#include <QString>
#include <QStringList>

class MASCitationChain;

// Builds chains for tests and benchmarks without the network. Every change
// goes through the chain's own helpers, so the FindIndex hash index stays
// current. Link helpers keep the PearlLink invariants (no entry twice).
//
// Lives in quarlen_test_support, which does not link the chain: a test that
// uses it must list quarlen_chain in its LIBS.
class ChainBuilder
{
public:
    // Appends a copy at Count() + 1 and returns its index.
    static qint32 append(MASCitationChain &chain, const ArticleRecord &record);
    static qint32 append(MASCitationChain &chain, const QString &PK, const QString &Title);

    // Overwrites the record at index (1..Count()), re-indexing its keys.
    static void replace(MASCitationChain &chain, qint32 index, const ArticleRecord &record);

    static void setPearl(MASCitationChain &chain, qint32 index, bool isPearl = true);

    // Record `index` is in the reference list of pearl `pearl` (CitedByPearls).
    static void linkCitedBy(MASCitationChain &chain, qint32 index, qint32 pearl);
    // Record `index` cites pearl `pearl` (CitesPearls).
    static void linkCites(MASCitationChain &chain, qint32 index, qint32 pearl);

    // The plain scan the hash index must agree with.
    static qint32 findIndexLinear(const MASCitationChain &chain, const QString &PK, const QString &AK,
                                  const QString &title);
    // Makes FindIndex (and every merge through it) use the plain scan.
    static void setLinearLookup(MASCitationChain &chain, bool linear);
    // On an empty chain: every title hashes alike in its index.
    static void setTitlesHashAlike(MASCitationChain &chain, bool alike);

    // One decoded page merged for pearl `pearl`, as an AddPearl run does after
    // raiseStaleCounts().
    static void mergeCited(MASCitationChain &chain, const QList<ArticleRecord> &page, qint32 pearl);
    static void mergeCiting(MASCitationChain &chain, const QList<ArticleRecord> &page, qint32 pearl);
    static void raiseStaleCounts(MASCitationChain &chain);

    // Copies of every record, 1..Count() in order, for comparing whole chains.
    static QList<ArticleRecord> records(const MASCitationChain &chain);
    // The PKs of the pearls, in chain order.
    static QStringList pearlPKs(const MASCitationChain &chain);

    // The "###" estimate AddPearl writes into its citing caption.
    static QString remainingSecondsText(qint64 bound, qint64 startIdx, double elapsedSeconds);

    // Marks the chain busy for the lifetime of the returned guard.
    class Busy;
};

class ChainBuilder::Busy
{
public:
    explicit Busy(MASCitationChain &chain);
    ~Busy();
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    MASCitationChain &m_chain;
};
