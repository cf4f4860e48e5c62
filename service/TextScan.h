#pragma once

#include <QtGlobal>

#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds characters in UTF-16 text eight characters at a time, for the
// reader's passes over whole answers. Each scan calls visit(i) for the
// places it finds, in order, and stops early when visit returns false.
namespace TextScan {

namespace Detail {

// From this many characters on, a scan goes thirty-two at a time.
constexpr qsizetype kWideScan = 512;

#if defined(__SSE2__)
// Visits base + k for every character k of eight whose comparison in hits
// came out true; false when visit asked to stop.
template<typename Visit>
Q_ALWAYS_INLINE bool visitHits(__m128i hits, qsizetype base, Visit &visit)
{
    // Two mask bits per character; the even ones suffice.
    unsigned mask = unsigned(_mm_movemask_epi8(hits)) & 0x5555u;
    while (mask != 0) {
        if (!visit(base + qsizetype(__builtin_ctz(mask)) / 2))
            return false;
        mask &= mask - 1;
    }
    return true;
}

template<int Count>
Q_ALWAYS_INLINE __m128i equalsAny(__m128i chars, const __m128i *want)
{
    __m128i hits = _mm_cmpeq_epi16(chars, want[0]);
    for (int w = 1; w < Count; ++w)
        hits = _mm_or_si128(hits, _mm_cmpeq_epi16(chars, want[w]));
    return hits;
}
#endif

template<int Count>
bool isAny(char16_t c, const char16_t *wanted)
{
    for (int w = 0; w < Count; ++w) {
        if (c == wanted[w])
            return true;
    }
    return false;
}

// Calls scan(std::integral_constant<int, count>) for count 1 to 8 (more
// counts as 8), so the loops inside know their count when compiled.
template<typename Scan>
void withCount(int count, Scan &&scan)
{
    switch (count) {
    case 1: return scan(std::integral_constant<int, 1>());
    case 2: return scan(std::integral_constant<int, 2>());
    case 3: return scan(std::integral_constant<int, 3>());
    case 4: return scan(std::integral_constant<int, 4>());
    case 5: return scan(std::integral_constant<int, 5>());
    case 6: return scan(std::integral_constant<int, 6>());
    case 7: return scan(std::integral_constant<int, 7>());
    default: return scan(std::integral_constant<int, 8>());
    }
}

template<int Count, typename Visit>
void forEachOfAny(const char16_t *text, qsizetype from, qsizetype size, const char16_t *wanted, Visit &visit)
{
    qsizetype i = from;
#if defined(__SSE2__)
    __m128i want[Count];
    for (int w = 0; w < Count; ++w)
        want[w] = _mm_set1_epi16(short(wanted[w]));
    // Long texts (whole answers) thirty-two characters a step, their
    // comparisons packed into one bit each; short ones are not worth it.
    if (size - i >= kWideScan) {
        for (; i + 32 <= size; i += 32) {
            const auto load = [&](qsizetype at) {
                return equalsAny<Count>(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at)), want);
            };
            const unsigned low = unsigned(_mm_movemask_epi8(_mm_packs_epi16(load(i), load(i + 8))));
            const unsigned high = unsigned(_mm_movemask_epi8(_mm_packs_epi16(load(i + 16), load(i + 24))));
            unsigned mask = low | (high << 16);
            while (mask != 0) {
                if (!visit(i + qsizetype(__builtin_ctz(mask))))
                    return;
                mask &= mask - 1;
            }
        }
    }
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        if (!visitHits(equalsAny<Count>(chars, want), i, visit))
            return;
    }
#endif
    for (; i < size; ++i) {
        if (isAny<Count>(text[i], wanted) && !visit(i))
            return;
    }
}

template<int Count, typename Visit>
void forEachAfterAny(const char16_t *text, qsizetype size, char16_t after, const char16_t *wanted,
                     [[maybe_unused]] const void *vectors, Visit &visit)
{
    qsizetype i = 1;
#if defined(__SSE2__)
    const __m128i wantAfter = _mm_set1_epi16(short(after));
    const __m128i *want = static_cast<const __m128i *>(vectors);
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i isAfter = _mm_cmpeq_epi16(chars, wantAfter);
        if (_mm_movemask_epi8(isAfter) == 0)
            continue;
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i - 1));
        if (!visitHits(_mm_and_si128(isAfter, equalsAny<Count>(before, want)), i, visit))
            return;
    }
#endif
    for (; i < size; ++i) {
        if (text[i] == after && isAny<Count>(text[i - 1], wanted) && !visit(i))
            return;
    }
}

} // namespace Detail

// Every i from `from` to size - 1 where text[i] is a or b.
template<typename Visit>
void forEachOf(const char16_t *text, qsizetype from, qsizetype size, char16_t a, char16_t b, Visit &&visit)
{
    const char16_t wanted[] = {a, b};
    Detail::forEachOfAny<2>(text, from, size, wanted, visit);
}

// Every i from 0 to size - 1 where text[i] is one of the count characters
// of wanted (1 to 8).
template<typename Visit>
void forEachOfAny(const char16_t *text, qsizetype size, const char16_t *wanted, int count, Visit &&visit)
{
    Detail::withCount(count, [&](auto n) { Detail::forEachOfAny<decltype(n)::value>(text, 0, size, wanted, visit); });
}

// One to eight characters to look for, with what a scan compares against
// made once: for scans of many short texts, where making it each time
// would cost as much as the scan.
class CharSet
{
public:
    static constexpr int kMaxCount = 8;
    // Adds c when there is room; false when there is none.
    bool add(char16_t c)
    {
        if (m_count == kMaxCount)
            return false;
        m_chars[m_count] = c;
#if defined(__SSE2__)
        m_vectors[m_count] = _mm_set1_epi16(short(c));
#endif
        ++m_count;
        return true;
    }
    bool contains(char16_t c) const { return indexOf(c) >= 0; }
    int indexOf(char16_t c) const
    {
        for (int k = 0; k < m_count; ++k) {
            if (m_chars[k] == c)
                return k;
        }
        return -1;
    }
    int count() const { return m_count; }
    const char16_t *chars() const { return m_chars; }
    const void *vectors() const
    {
#if defined(__SSE2__)
        return m_vectors;
#else
        return nullptr;
#endif
    }

private:
    int m_count = 0;
    char16_t m_chars[kMaxCount] = {};
#if defined(__SSE2__)
    __m128i m_vectors[kMaxCount] = {};
#endif
};

// Every i from 1 to size - 1 where text[i] is `after` and text[i - 1] one of
// the characters of wanted.
template<typename Visit>
void forEachAfterAny(const char16_t *text, qsizetype size, char16_t after, const CharSet &wanted, Visit &&visit)
{
    Detail::withCount(wanted.count(), [&](auto n) {
        Detail::forEachAfterAny<decltype(n)::value>(text, size, after, wanted.chars(), wanted.vectors(), visit);
    });
}

// Every p from `from` to `last` where text[p] is a and text[p + distance]
// is b. Reads text up to last + distance, or up to readable - 1 when that
// is further, which lets the last few places be looked at in one step too.
template<typename Visit>
void forEachPairAt(const char16_t *text, qsizetype from, qsizetype last, char16_t a, char16_t b,
                   qsizetype distance, Visit &&visit, qsizetype readable = 0)
{
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    const auto hitsAt = [&](qsizetype at) {
        const __m128i atP = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        const __m128i atEnd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at + distance));
        return _mm_and_si128(_mm_cmpeq_epi16(atP, wantA), _mm_cmpeq_epi16(atEnd, wantB));
    };
    for (; p + 7 <= last; p += 8) {
        if (!Detail::visitHits(hitsAt(p), p, visit))
            return;
    }
    if (p <= last && p + 8 + distance <= readable) {
        // The places after `last` in this step are masked off.
        const __m128i places = _mm_cmplt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), _mm_set1_epi16(short(last - p + 1)));
        Detail::visitHits(_mm_and_si128(hitsAt(p), places), p, visit);
        return;
    }
#endif
    for (; p <= last; ++p) {
        if (text[p] == a && text[p + distance] == b && !visit(p))
            return;
    }
}

} // namespace TextScan
