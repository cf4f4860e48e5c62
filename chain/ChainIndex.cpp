#include "chain/ChainIndex.h"

#include "chain/ArticleRecord.h"

void ChainIndex::clear()
{
    m_byPK.clear();
    m_byTitle.clear();
    m_byClusterID.clear();
}

QString ChainIndex::keyOf(Key key, const ArticleRecord &record)
{
    switch (key) {
    case Key::PK: return record.PK.toLower();
    case Key::Title: return record.Title.toLower();
    case Key::ClusterID: return record.ClusterID;
    }
    return {};
}

QHash<QString, qint32> &ChainIndex::table(Key key)
{
    switch (key) {
    case Key::PK: return m_byPK;
    case Key::Title: return m_byTitle;
    case Key::ClusterID: break;
    }
    return m_byClusterID;
}

void ChainIndex::insertLowest(Key key, const QString &value, qint32 index)
{
    QHash<QString, qint32> &map = table(key);
    const auto it = map.find(value);
    if (it == map.end())
        map.insert(value, index);
    else if (index < it.value())
        it.value() = index;
}

void ChainIndex::add(qint32 index, const ArticleRecord &record)
{
    for (Key key : {Key::PK, Key::Title, Key::ClusterID}) {
        const QString value = keyOf(key, record);
        if (!value.isEmpty())
            insertLowest(key, value, index);
    }
}
