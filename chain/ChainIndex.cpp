#include "chain/ChainIndex.h"

#include "chain/ArticleRecord.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void ChainIndex::clear()
{
    m_byPK.clear();
    m_byTitle.clear();
    m_byClusterID.clear();
}

void ChainIndex::reserve(qsizetype count)
{
    if (m_byPK.capacity() < count)
        m_byPK.reserve(count);
    if (m_byTitle.capacity() < count)
        m_byTitle.reserve(count);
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
    const auto isUpper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
#if defined(__SSE2__)
    const __m128i notAscii = _mm_set1_epi16(short(0xff80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i capitalA = _mm_set1_epi16(short(u'A'));
    const __m128i letters = _mm_set1_epi16(26);
    const auto load = [&](qsizetype at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + at)); };
    const auto isAscii = [&](__m128i block) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(block, notAscii), zero)) == 0xffff;
    };
    const auto capitals = [&](__m128i block) {
        const __m128i fromA = _mm_sub_epi16(block, capitalA);
        return _mm_and_si128(_mm_cmpgt_epi16(fromA, _mm_set1_epi16(-1)), _mm_cmplt_epi16(fromA, letters));
    };
#endif
    // Up to the first capital, eight characters at a time: beyond ASCII
    // the text is left to toLower, and without capitals it is kept as it is.
    qsizetype first = 0;
#if defined(__SSE2__)
    for (; first + 8 <= size; first += 8) {
        const __m128i block = load(first);
        if (!isAscii(block))
            return text.toLower();
        if (_mm_movemask_epi8(capitals(block)) != 0)
            break;
    }
#endif
    for (; first < size && !isUpper(chars[first]); ++first) {
        if (chars[first] >= 128)
            return text.toLower();
    }
    if (first == size)
        return text;
    // From the block with the first capital on, lowered in one pass into
    // the copy.
    QString lower(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(lower.data());
    std::copy(chars, chars + first, out);
    qsizetype i = first;
#if defined(__SSE2__)
    const __m128i toSmall = _mm_set1_epi16(short(u'a' - u'A'));
    for (; i + 8 <= size; i += 8) {
        const __m128i block = load(i);
        if (!isAscii(block))
            return text.toLower();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_add_epi16(block, _mm_and_si128(capitals(block), toSmall)));
    }
#endif
    for (; i < size; ++i) {
        if (chars[i] >= 128)
            return text.toLower();
        out[i] = isUpper(chars[i]) ? char16_t(chars[i] + (u'a' - u'A')) : chars[i];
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
    // One lookup: a key not held yet comes in with 0, below every index.
    qint32 &lowest = table(key)[value];
    if (lowest == 0 || index < lowest)
        lowest = index;
}

void ChainIndex::add(qint32 index, const ArticleRecord &record, const QString &lowerTitle)
{
    for (Key key : {Key::PK, Key::Title, Key::ClusterID}) {
        const QString value = key == Key::Title && !lowerTitle.isNull() ? lowerTitle : keyOf(key, record);
        if (!value.isEmpty())
            insertLowest(key, value, index);
    }
}
