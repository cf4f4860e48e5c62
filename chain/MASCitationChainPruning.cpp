/*
 * Keeps the links between articles and pearls, and removes pearls or hides articles, logging each
 * such change in the event history. Removing and suppressing leave the record in its place, so the
 * indexes stored in the links of other records stay valid. The public methods refuse while a run
 * is busy.
 */
#include "chain/MASCitationChain.h"

#include "chain/UserInteraction.h"

using namespace Qt::StringLiterals;

bool MASCitationChain::addLink(PearlLink &Link, qint32 PearlIndex)
{
    const QString entry = PearlLink::entryFor(PearlIndex);
    // Keeps LinkCount equal to the number of listed pearls when the same pearl is added again.
    if (!Link.PearlIndexes.isEmpty() && Link.PearlIndexes.contains(entry))
        return false;
    Link.Linked = true;
    ++Link.LinkCount;
    Link.PearlIndexes += entry;
    return true;
}

bool MASCitationChain::withdrawLink(PearlLink &Link, qint32 PearlIndex)
{
    const QString entry = PearlLink::entryFor(PearlIndex);
    // A text search, so it relies on entryFor delimiting its entries: a bare 1 would also be found
    // inside 12.
    if (!Link.PearlIndexes.contains(entry))
        return false;
    Link.PearlIndexes.remove(entry);
    if (Link.LinkCount > 0)
        --Link.LinkCount;
    // With pearls 3 and 8 listed, withdrawing 3 leaves a count of 1 and the link set; withdrawing
    // 8 then clears it.
    if (Link.LinkCount == 0)
        Link.Linked = false;
    return true;
}

void MASCitationChain::appendEvent(const QString &Type, const ArticleRecord &Record)
{
    // Values go in as the record holds them, unescaped.
    const QChar quote(u'"');
    m_eventHistory += u"<EVENT type="_s + quote + Type + quote
        + u" ut="_s + quote + Record.PK + quote
        + u" recid="_s + quote + Record.ClusterID + quote
        + u" author="_s + quote + Record.FirstAuthor + quote
        + u" year="_s + quote + Record.Year + quote
        + u"/>\r\n"_s;
}

bool MASCitationChain::RemovePearl(qint32 IndexNum)
{
    if (m_busy || !isValidIndex(IndexNum))
        return false;
    recordAt(IndexNum).IsPearl = false;
    // The pearl may be named in either direction by any record, so all are visited.
    for (ArticleRecord &record : m_articles) {
        withdrawLink(record.CitedByPearls, IndexNum);
        withdrawLink(record.CitesPearls, IndexNum);
    }
    appendEvent(QStringLiteral("REMOVE"), recordAt(IndexNum));
    return true;
}

bool MASCitationChain::SuppressDoc(qint32 IndexNum, UserInteraction &CallingForm)
{
    if (m_busy || !isValidIndex(IndexNum))
        return false;
    ArticleRecord &record = recordAt(IndexNum);
    if (record.IsPearl) {
        CallingForm.showMessage(QStringLiteral("This article is a member of your Pearl List. Remove from "
                                               "the Pearl List first and then delete"),
                                UserInteraction::applicationTitle(), UserInteraction::Icon::Warning,
                                UserInteraction::Buttons::Ok);
        return false;
    }
    record.Suppressed = true;
    appendEvent(QStringLiteral("SUPPRESS"), record);
    return true;
}

bool MASCitationChain::restoreSuppressed(qint32 IndexNum)
{
    // Refusing a record that is not suppressed keeps a RESTORE without effect out of the history.
    if (m_busy || !isValidIndex(IndexNum) || !recordAt(IndexNum).Suppressed)
        return false;
    ArticleRecord &record = recordAt(IndexNum);
    record.Suppressed = false;
    appendEvent(QStringLiteral("RESTORE"), record);
    return true;
}
