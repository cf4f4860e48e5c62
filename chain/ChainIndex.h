#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

struct ArticleRecord;

// Hash lookups behind MASCitationChain::FindIndex. Each table maps a key to the
// lowest chain index holding it, so a lookup returns exactly what a scan from
// index 1 upward would find first:
//  - PK: the record's PK in lower case (the argument is compared unconverted);
//  - title: the record's Title in lower case, nothing else normalised;
//  - cluster ID: exact.
// Empty keys are not stored: a pass with an empty argument never runs.
//
// Titles are not kept in lower case: the title table holds the hash of each
// lowered title, and a lookup compares the title with that of the record the
// hash leads to. Of two lowered titles with one hash, the one that came
// second is kept by its text, beside.
class ChainIndex
{
public:
    // The chain's records, record k at records[k - 1]; the title table
    // reads their titles.
    explicit ChainIndex(const QList<ArticleRecord> &records);

    void clear();
    // Room for `count` records' keys (PK and title) without growing.
    void reserve(qsizetype count);

    // Registers the record that has just been stored at chain index `index`;
    // titleHash, when given, is what byTitle worked out for its title.
    void add(qint32 index, const ArticleRecord &record, std::optional<size_t> titleHash = std::nullopt);

    // The record at `index` is about to change from `before` to `after`;
    // it still holds `before`. `lowestOf` is called only when a key loses
    // its lowest holder and must return the lowest index still holding it
    // (0 for none).
    template<typename Rescan>
    void replace(qint32 index, const ArticleRecord &before, const ArticleRecord &after, Rescan lowestOf);

    qint32 byPK(const QString &PK) const { return m_byPK.value(PK, 0); }
    // The title as given; compared in lower case. titleHash, when given,
    // gets the hash worked out for it, for add().
    qint32 byTitle(QStringView title, std::optional<size_t> *titleHash = nullptr) const;
    qint32 byClusterID(const QString &clusterID) const { return m_byClusterID.value(clusterID, 0); }

    enum class Key { PK, Title, ClusterID };
    static QString keyOf(Key key, const ArticleRecord &record);
    // text.toLower(), without its per-character case tables for the plain
    // ASCII texts that most keys are, and without a copy when nothing
    // changes.
    static QString lowered(const QString &text);
    // Whether lowered(a) == lowered(b).
    static bool sameLowered(QStringView a, QStringView b);

    // For the tests, on an empty index: every title hashes alike, so that
    // titles are told apart only by their texts.
    void setTitlesHashAlike(bool alike) { m_titlesHashAlike = alike; }

private:
    // The table of PKs or of cluster IDs.
    QHash<QString, qint32> &table(Key key);
    void insertLowest(Key key, const QString &value, qint32 index);
    size_t titleHash(QStringView title) const;
    const QString &titleAt(qint32 index) const;
    void insertTitle(const QString &title, qint32 index, size_t hash);
    template<typename Rescan>
    void removeTitle(const QString &title, qint32 index, Rescan lowestOf);
    // Drops a hash's slot, or hands it to a title kept beside with that hash.
    void eraseTitleSlot(QHash<size_t, qint32>::iterator slot);

    const QList<ArticleRecord> &m_records;
    QHash<QString, qint32> m_byPK;
    // Hash of a lowered title -> lowest index holding that title.
    QHash<size_t, qint32> m_byTitle;
    // Lowered title -> lowest index, for titles whose hash another title holds.
    QHash<QString, qint32> m_byTitleBeside;
    QHash<QString, qint32> m_byClusterID;
    bool m_titlesHashAlike = false;
};

template<typename Rescan>
void ChainIndex::replace(qint32 index, const ArticleRecord &before, const ArticleRecord &after, Rescan lowestOf)
{
    for (Key key : {Key::PK, Key::Title, Key::ClusterID}) {
        const QString oldValue = keyOf(key, before);
        const QString newValue = keyOf(key, after);
        if (oldValue == newValue)
            continue;
        if (key == Key::Title) {
            if (!oldValue.isEmpty())
                removeTitle(oldValue, index, [&](qint32 above) { return lowestOf(key, oldValue, above); });
            if (!newValue.isEmpty())
                insertTitle(newValue, index, titleHash(newValue));
            continue;
        }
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

// Takes `index` off the lowered title, which it holds.
template<typename Rescan>
void ChainIndex::removeTitle(const QString &title, qint32 index, Rescan lowestOf)
{
    const auto slot = m_byTitle.find(titleHash(title));
    if (slot != m_byTitle.end() && sameLowered(titleAt(slot.value()), title)) {
        if (slot.value() != index)
            return;
        const qint32 next = lowestOf(index);
        if (next == 0)
            eraseTitleSlot(slot);
        else
            slot.value() = next;
        return;
    }
    const auto beside = m_byTitleBeside.find(title);
    if (beside != m_byTitleBeside.end() && beside.value() == index) {
        const qint32 next = lowestOf(index);
        if (next == 0)
            m_byTitleBeside.erase(beside);
        else
            beside.value() = next;
    }
}
