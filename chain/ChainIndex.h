#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

struct ArticleRecord;

// Hash lookups behind MASCitationChain::FindIndex. Each table maps a key to the
// lowest chain index holding it, so a lookup returns exactly what a scan from
// index 1 upward would find first:
//  - PK: the record's PK in lower case (the argument is compared unconverted);
//  - title: the record's Title in lower case, nothing else normalised;
//  - cluster ID: exact.
// Empty keys are not stored: a pass with an empty argument never runs.
class ChainIndex
{
public:
    void clear();
    // Room for `count` records' keys (PK and title) without growing.
    void reserve(qsizetype count);

    // Registers the record that has just been stored at chain index `index`;
    // lowerTitle, when not null, is lowered(record.Title) worked out already.
    void add(qint32 index, const ArticleRecord &record, const QString &lowerTitle = QString());

    // The record at `index` is about to change from `before` to `after`.
    // `lowestOf` is called only when a key loses its lowest holder and must
    // return the lowest index still holding it (0 for none).
    template<typename Rescan>
    void replace(qint32 index, const ArticleRecord &before, const ArticleRecord &after, Rescan lowestOf);

    qint32 byPK(const QString &PK) const { return m_byPK.value(PK, 0); }
    qint32 byTitle(const QString &lowerTitle) const { return m_byTitle.value(lowerTitle, 0); }
    qint32 byClusterID(const QString &clusterID) const { return m_byClusterID.value(clusterID, 0); }

    enum class Key { PK, Title, ClusterID };
    static QString keyOf(Key key, const ArticleRecord &record);
    // text.toLower(), without its per-character case tables for the plain
    // ASCII texts that most keys are, and without a copy when nothing
    // changes.
    static QString lowered(const QString &text);

private:
    QHash<QString, qint32> &table(Key key);
    void insertLowest(Key key, const QString &value, qint32 index);

    QHash<QString, qint32> m_byPK;
    QHash<QString, qint32> m_byTitle;
    QHash<QString, qint32> m_byClusterID;
};

template<typename Rescan>
void ChainIndex::replace(qint32 index, const ArticleRecord &before, const ArticleRecord &after, Rescan lowestOf)
{
    for (Key key : {Key::PK, Key::Title, Key::ClusterID}) {
        const QString oldValue = keyOf(key, before);
        const QString newValue = keyOf(key, after);
        if (oldValue == newValue)
            continue;
        QHash<QString, qint32> &map = table(key);
        if (!oldValue.isEmpty()) {
            const auto it = map.find(oldValue);
            if (it != map.end() && it.value() == index) {
                const qint32 next = lowestOf(key, oldValue, index);
                if (next == 0)
                    map.erase(it);
                else
                    it.value() = next;
            }
        }
        if (!newValue.isEmpty())
            insertLowest(key, newValue, index);
    }
}
