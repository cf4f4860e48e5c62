/*
 * Keeps the articles in a list addressed from 1, with a key index beside it that must stay in
 * step. Appending adds to both, replacing a record updates the index before the list, and a
 * restore refills the index from the new list. Clearing and restoring are refused while the busy
 * flag is set.
 */
#include "chain/MASCitationChain.h"

#include "chain/UserInteraction.h"
#include "service/ServiceSettings.h"

#include <algorithm>

MASCitationChain::MASCitationChain(QObject *parent)
    : QObject(parent)
    , m_applicationID(ServiceSettings::applicationID())
{
}

QString MASCitationChain::ApplicationID() const
{
    return m_applicationID;
}

void MASCitationChain::setApplicationID(const QString &ID)
{
    m_applicationID = ID;
}

QString MASCitationChain::EventHistory() const
{
    return m_eventHistory;
}

QString MASCitationChain::CCType() const
{
    return QStringLiteral("MAS");
}

qint32 MASCitationChain::Count() const
{
    return static_cast<qint32>(m_articles.size());
}

qint32 MASCitationChain::IndexSize() const
{
    return Count();
}

bool MASCitationChain::isBusy() const
{
    return m_busy;
}

bool MASCitationChain::Clear()
{
    if (m_busy)
        return false;
    m_articles = {}; // releases the storage, not just the elements
    m_index.clear();
    m_eventHistory.clear();
    Q_EMIT cleared();
    return true;
}

bool MASCitationChain::restore(QList<ArticleRecord> Records, const QString &History)
{
    if (m_busy)
        return false;
    m_articles = std::move(Records);
    m_index.clear();
    // Runs only once the new list is in place, since both Count() and recordAt() read from it.
    for (qint32 i = 1; i <= Count(); ++i)
        m_index.add(i, recordAt(i));
    m_eventHistory = History;
    return true;
}

ArticleRecord MASCitationChain::GetRecord(qint32 Index) const
{
    return isValidIndex(Index) ? recordAt(Index) : ArticleRecord{};
}

QString MASCitationChain::FindPK(qint32 IndexNum, bool Quiet, bool NoRECID) const
{
    Q_UNUSED(IndexNum)
    Q_UNUSED(Quiet)
    Q_UNUSED(NoRECID)
    return {};
}

QString MASCitationChain::FindDOI(qint32 Index) const
{
    Q_UNUSED(Index)
    return {};
}

qint32 MASCitationChain::appendRecord(ArticleRecord Record, std::optional<size_t> titleHash)
{
    m_articles.append(std::move(Record));
    const qint32 index = Count();
    // Record has been moved from by now, so the index is given the stored element instead.
    m_index.add(index, m_articles.constLast(), titleHash);
    return index;
}

void MASCitationChain::reserveRecords(qint64 More)
{
    // The counts come from the service: room for a few pages' worth at
    // most, beyond which the list grows as it fills.
    static constexpr qint64 kReservedAtMost = 5000;
    // A negative More counts as 0. With 1000 records and capacity 1000, More = 100 wants 1100 but
    // reserves 1500, while More = 2000 reserves 3000.
    const qint64 wanted = qint64(Count()) + std::clamp<qint64>(More, 0, kReservedAtMost);
    // Grown by half at least, as appending would: a long chain is not
    // copied over for every pearl that wants a little more room.
    if (wanted > m_articles.capacity())
        m_articles.reserve(qsizetype(std::max<qint64>(wanted, m_articles.capacity() + m_articles.capacity() / 2)));
    m_index.reserve(qsizetype(wanted));
}

void MASCitationChain::replaceRecord(qint32 Index, const ArticleRecord &Record)
{
    // Must come before the assignment below, while recordAt(Index) is still the old record whose
    // keys the index is handed.
    m_index.replace(Index, recordAt(Index), Record,
                    [this](ChainIndex::Key key, const QString &value, qint32 above) {
                        return lowestHolding(key, value, above);
                    });
    recordAt(Index) = Record;
}

qint32 MASCitationChain::lowestHolding(ChainIndex::Key Key, const QString &Value, qint32 Above) const
{
    // Above itself is left out, and the cost grows with the records after it.
    for (qint32 i = Above + 1; i <= Count(); ++i) {
        if (ChainIndex::keyOf(Key, recordAt(i)) == Value)
            return i;
    }
    return 0;
}
