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
    case Key::PK: return lowered(record.PK);
    case Key::Title: return lowered(record.Title);
    case Key::ClusterID: return record.ClusterID;
    }
    return {};
}

QString ChainIndex::lowered(const QString &text)
{
    const char16_t *chars = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype firstUpper = -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i];
        if (c >= 128)
            return text.toLower();
        if (firstUpper < 0 && c >= u'A' && c <= u'Z')
            firstUpper = i;
    }
    if (firstUpper < 0)
        return text;
    QString lower = text;
    char16_t *out = reinterpret_cast<char16_t *>(lower.data());
    for (qsizetype i = firstUpper; i < size; ++i) {
        if (out[i] >= u'A' && out[i] <= u'Z')
            out[i] = char16_t(out[i] + (u'a' - u'A'));
    }
    return lower;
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
