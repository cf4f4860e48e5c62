#include "chain/ChainIndex.h"

#include "chain/ArticleRecord.h"

#include <QVarLengthArray>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool isCapital(char16_t c)
{
    return c >= u'A' && c <= u'Z';
}

char16_t lowerAscii(char16_t c)
{
    return isCapital(c) ? char16_t(c + (u'a' - u'A')) : c;
}

#if defined(__SSE2__)
bool isAsciiBlock(__m128i block)
{
    const __m128i beyond = _mm_and_si128(block, _mm_set1_epi16(short(0xff80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128())) == 0xffff;
}

// All ones for each capital of the block.
__m128i capitalsOf(__m128i block)
{
    const __m128i fromA = _mm_sub_epi16(block, _mm_set1_epi16(short(u'A')));
    return _mm_and_si128(_mm_cmpgt_epi16(fromA, _mm_set1_epi16(-1)), _mm_cmplt_epi16(fromA, _mm_set1_epi16(26)));
}

// The block with its capitals lowered; only for plain ASCII blocks.
__m128i loweredBlock(__m128i block)
{
    return _mm_add_epi16(block, _mm_and_si128(capitalsOf(block), _mm_set1_epi16(short(u'a' - u'A'))));
}

__m128i loadBlock(const char16_t *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}
#endif

// Plain ASCII text with its capitals lowered into out; false when the text
// holds a character beyond ASCII (out is then of no use).
bool lowerPlainAscii(const char16_t *chars, qsizetype size, char16_t *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= size; i += 8) {
        const __m128i block = loadBlock(chars + i);
        if (!isAsciiBlock(block))
            return false;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), loweredBlock(block));
    }
#endif
    for (; i < size; ++i) {
        if (chars[i] >= 128)
            return false;
        out[i] = lowerAscii(chars[i]);
    }
    return true;
}

enum class Sameness { Same, Different, BeyondAscii };

// Whether two texts of one length are the same once lowered, as far as
// plain ASCII tells: up to the first character beyond it both lower one
// for one.
Sameness compareLoweredAscii(const char16_t *x, const char16_t *y, qsizetype size)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= size; i += 8) {
        const __m128i a = loadBlock(x + i);
        const __m128i b = loadBlock(y + i);
        if (!isAsciiBlock(a) || !isAsciiBlock(b))
            break;
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(loweredBlock(a), loweredBlock(b))) != 0xffff)
            return Sameness::Different;
    }
#endif
    for (; i < size; ++i) {
        if (x[i] >= 128 || y[i] >= 128)
            return Sameness::BeyondAscii;
        if (lowerAscii(x[i]) != lowerAscii(y[i]))
            return Sameness::Different;
    }
    return Sameness::Same;
}

} // namespace

ChainIndex::ChainIndex(const QList<ArticleRecord> &records)
    : m_records(records)
{
}

void ChainIndex::clear()
{
    m_byPK.clear();
    m_byTitle.clear();
    m_byTitleBeside.clear();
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
    // Up to the first capital, eight characters at a time: beyond ASCII
    // the text is left to toLower, and without capitals it is kept as it is.
    qsizetype first = 0;
#if defined(__SSE2__)
    for (; first + 8 <= size; first += 8) {
        const __m128i block = loadBlock(chars + first);
        if (!isAsciiBlock(block))
            return text.toLower();
        if (_mm_movemask_epi8(capitalsOf(block)) != 0)
            break;
    }
#endif
    for (; first < size && !isCapital(chars[first]); ++first) {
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
    if (!lowerPlainAscii(chars + first, size - first, out + first))
        return text.toLower();
    return lower;
}

bool ChainIndex::sameLowered(QStringView a, QStringView b)
{
    const auto isAscii = [](QStringView text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    };
    if (a.size() == b.size()) {
        switch (compareLoweredAscii(reinterpret_cast<const char16_t *>(a.data()),
                                    reinterpret_cast<const char16_t *>(b.data()), a.size())) {
        case Sameness::Same: return true;
        case Sameness::Different: return false;
        case Sameness::BeyondAscii: break;
        }
    } else if (isAscii(a) && isAscii(b)) {
        return false;
    }
    // Beyond ASCII lowering may change lengths, and a letter beyond ASCII
    // may lower to one within it (the Kelvin sign to "k").
    return lowered(a.toString()) == lowered(b.toString());
}

size_t ChainIndex::titleHash(QStringView title) const
{
    if (m_titlesHashAlike)
        return 0;
    // Plain ASCII is lowered here, without a string made for it.
    QVarLengthArray<char16_t, 256> lower(title.size());
    if (!lowerPlainAscii(reinterpret_cast<const char16_t *>(title.data()), title.size(), lower.data()))
        return qHash(lowered(title.toString()), QHashSeed::globalSeed());
    return qHash(QStringView(lower.constData(), lower.size()), QHashSeed::globalSeed());
}

const QString &ChainIndex::titleAt(qint32 index) const
{
    return m_records[index - 1].Title;
}

qint32 ChainIndex::byTitle(QStringView title, std::optional<size_t> *titleHash) const
{
    const size_t hash = this->titleHash(title);
    if (titleHash)
        *titleHash = hash;
    const auto slot = m_byTitle.constFind(hash);
    if (slot == m_byTitle.constEnd())
        return 0;
    if (sameLowered(titleAt(slot.value()), title))
        return slot.value();
    return m_byTitleBeside.isEmpty() ? 0 : m_byTitleBeside.value(lowered(title.toString()), 0);
}

void ChainIndex::insertTitle(const QString &title, qint32 index, size_t hash)
{
    // One lookup: a hash not held yet comes in with 0, below every index.
    qint32 &lowest = m_byTitle[hash];
    if (lowest == 0 || sameLowered(titleAt(lowest), title)) {
        if (lowest == 0 || index < lowest)
            lowest = index;
        return;
    }
    qint32 &beside = m_byTitleBeside[lowered(title)];
    if (beside == 0 || index < beside)
        beside = index;
}

void ChainIndex::eraseTitleSlot(QHash<size_t, qint32>::iterator slot)
{
    // A title kept beside under this hash takes the slot over.
    const size_t hash = slot.key();
    for (auto it = m_byTitleBeside.begin(); it != m_byTitleBeside.end(); ++it) {
        if (titleHash(it.key()) == hash) {
            slot.value() = it.value();
            m_byTitleBeside.erase(it);
            return;
        }
    }
    m_byTitle.erase(slot);
}

QHash<QString, qint32> &ChainIndex::table(Key key)
{
    switch (key) {
    case Key::PK: return m_byPK;
    case Key::ClusterID: break;
    case Key::Title: Q_ASSERT_X(false, "ChainIndex::table", "titles are kept by their hashes"); break;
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

void ChainIndex::add(qint32 index, const ArticleRecord &record, std::optional<size_t> titleHash)
{
    const QString pk = keyOf(Key::PK, record);
    if (!pk.isEmpty())
        insertLowest(Key::PK, pk, index);
    if (!record.Title.isEmpty())
        insertTitle(record.Title, index, titleHash ? *titleHash : this->titleHash(record.Title));
    if (!record.ClusterID.isEmpty())
        insertLowest(Key::ClusterID, record.ClusterID, index);
}
