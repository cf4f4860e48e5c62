/*
 * Gives tests direct access to a citation chain: static helpers append and overwrite records, set
 * flags and links, switch the lookup mode, merge pages and read results back. They keep no state
 * of their own; each works on the chain passed in or forwards to one of its functions, and some
 * touch its members directly. The nested guard holds the chain's busy flag for a scope.
 */
#include "ChainBuilder.h"

#include "chain/MASCitationChain.h"

qint32 ChainBuilder::append(MASCitationChain &chain, const ArticleRecord &record)
{
    return chain.appendRecord(record);
}

qint32 ChainBuilder::append(MASCitationChain &chain, const QString &PK, const QString &Title)
{
    // Only these two fields are set; the others keep the defaults of ArticleRecord.
    ArticleRecord record;
    record.PK = PK;
    record.Title = Title;
    return chain.appendRecord(record);
}

void ChainBuilder::replace(MASCitationChain &chain, qint32 index, const ArticleRecord &record)
{
    // Q_ASSERT vanishes in builds without assertions, so the caller must pass a valid index here
    // and in the setters below.
    Q_ASSERT(chain.isValidIndex(index));
    chain.replaceRecord(index, record);
}

void ChainBuilder::setPearl(MASCitationChain &chain, qint32 index, bool isPearl)
{
    Q_ASSERT(chain.isValidIndex(index));
    // Written in place with no re-indexing, as lookups take PK, AK and title, not this flag.
    chain.recordAt(index).IsPearl = isPearl;
}

void ChainBuilder::linkCitedBy(MASCitationChain &chain, qint32 index, qint32 pearl)
{
    Q_ASSERT(chain.isValidIndex(index));
    MASCitationChain::addLink(chain.recordAt(index).CitedByPearls, pearl);
}

void ChainBuilder::linkCites(MASCitationChain &chain, qint32 index, qint32 pearl)
{
    Q_ASSERT(chain.isValidIndex(index));
    MASCitationChain::addLink(chain.recordAt(index).CitesPearls, pearl);
}

qint32 ChainBuilder::findIndexLinear(const MASCitationChain &chain, const QString &PK, const QString &AK,
                                     const QString &title)
{
    return chain.findIndexLinear(PK, AK, title);
}

void ChainBuilder::setLinearLookup(MASCitationChain &chain, bool linear)
{
    chain.m_linearLookup = linear;
}

void ChainBuilder::setTitlesHashAlike(MASCitationChain &chain, bool alike)
{
    chain.m_index.setTitlesHashAlike(alike);
}

void ChainBuilder::mergeCited(MASCitationChain &chain, const QList<ArticleRecord> &page, qint32 pearl)
{
    chain.mergeArticles(page, pearl, MASCitationChain::Direction::CitedByPearl);
}

void ChainBuilder::mergeCiting(MASCitationChain &chain, const QList<ArticleRecord> &page, qint32 pearl)
{
    chain.mergeArticles(page, pearl, MASCitationChain::Direction::CitesPearl);
}

void ChainBuilder::raiseStaleCounts(MASCitationChain &chain)
{
    chain.raiseStaleCounts();
}

QList<ArticleRecord> ChainBuilder::records(const MASCitationChain &chain)
{
    // Returned by value, so later changes to the chain leave the caller's list as it was.
    return chain.m_articles;
}

QStringList ChainBuilder::pearlPKs(const MASCitationChain &chain)
{
    QStringList PKs;
    for (const ArticleRecord &record : chain.m_articles) {
        if (record.IsPearl)
            PKs.append(record.PK);
    }
    return PKs;
}

QString ChainBuilder::remainingSecondsText(qint64 bound, qint64 startIdx, double elapsedSeconds)
{
    return MASCitationChain::remainingSecondsText(bound, startIdx, elapsedSeconds);
}

ChainBuilder::Busy::Busy(MASCitationChain &chain) : m_chain(chain)
{
    m_chain.m_busy = true;
}

ChainBuilder::Busy::~Busy()
{
    // Clears the flag outright instead of restoring it, so use one guard at a time per chain, and
    // let the chain outlive it.
    m_chain.m_busy = false;
}
