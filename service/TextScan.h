#pragma once

#include <QtGlobal>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finds one or two characters in UTF-16 text eight characters at a time,
// for the reader's passes over whole answers.
namespace TextScan {

// Calls visit(i) for every i from `from` to size - 1, in order, where
// text[i] is a or b; stops early when visit returns false.
template<typename Visit>
void forEachOf(const char16_t *text, qsizetype from, qsizetype size, char16_t a, char16_t b,
               Visit &&visit)
{
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(chars, wantA), _mm_cmpeq_epi16(chars, wantB));
        // Two mask bits per character; the even ones suffice.
        unsigned mask = unsigned(_mm_movemask_epi8(hits)) & 0x5555u;
        while (mask != 0) {
            if (!visit(i + qsizetype(__builtin_ctz(mask)) / 2))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if ((text[i] == a || text[i] == b) && !visit(i))
            return;
    }
}

namespace Detail {

template<int Count, typename Visit>
void forEachOfAny(const char16_t *text, qsizetype size, const char16_t *wanted, Visit &&visit)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    __m128i want[Count];
    for (int w = 0; w < Count; ++w)
        want[w] = _mm_set1_epi16(short(wanted[w]));
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i hits = _mm_cmpeq_epi16(chars, want[0]);
        for (int w = 1; w < Count; ++w)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi16(chars, want[w]));
        unsigned mask = unsigned(_mm_movemask_epi8(hits)) & 0x5555u;
        while (mask != 0) {
            if (!visit(i + qsizetype(__builtin_ctz(mask)) / 2))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        for (int w = 0; w < Count; ++w) {
            if (text[i] == wanted[w]) {
                if (!visit(i))
                    return;
                break;
            }
        }
    }
}

template<int Count, typename Visit>
void forEachAfterAny(const char16_t *text, qsizetype size, char16_t after, const char16_t *wanted, Visit &&visit)
{
    qsizetype i = 1;
#if defined(__SSE2__)
    const __m128i wantAfter = _mm_set1_epi16(short(after));
    __m128i want[Count];
    for (int w = 0; w < Count; ++w)
        want[w] = _mm_set1_epi16(short(wanted[w]));
    for (; i + 8 <= size; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        const __m128i isAfter = _mm_cmpeq_epi16(chars, wantAfter);
        if (_mm_movemask_epi8(isAfter) == 0)
            continue;
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i - 1));
        __m128i isWanted = _mm_cmpeq_epi16(before, want[0]);
        for (int w = 1; w < Count; ++w)
            isWanted = _mm_or_si128(isWanted, _mm_cmpeq_epi16(before, want[w]));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(isAfter, isWanted))) & 0x5555u;
        while (mask != 0) {
            if (!visit(i + qsizetype(__builtin_ctz(mask)) / 2))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; i < size; ++i) {
        if (text[i] != after)
            continue;
        for (int w = 0; w < Count; ++w) {
            if (text[i - 1] == wanted[w]) {
                if (!visit(i))
                    return;
                break;
            }
        }
    }
}

} // namespace Detail

// Calls visit(p) for every p from `from` to `last`, in order, where text[p]
// is a and text[p + distance] is b; stops early when visit returns false.
// Reads text up to last + distance.
template<typename Visit>
void forEachPairAt(const char16_t *text, qsizetype from, qsizetype last, char16_t a, char16_t b,
                   qsizetype distance, Visit &&visit)
{
    qsizetype p = from;
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; p + 7 <= last; p += 8) {
        const __m128i atP = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + p));
        const __m128i atEnd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + p + distance));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(atP, wantA), _mm_cmpeq_epi16(atEnd, wantB))))
            & 0x5555u;
        while (mask != 0) {
            if (!visit(p + qsizetype(__builtin_ctz(mask)) / 2))
                return;
            mask &= mask - 1;
        }
    }
#endif
    for (; p <= last; ++p) {
        if (text[p] == a && text[p + distance] == b && !visit(p))
            return;
    }
}

// Calls visit(i) for every i from 1 to size - 1, in order, where text[i] is
// `after` and text[i - 1] one of the count characters of wanted (1 to 8);
// stops early when visit returns false.
template<typename Visit>
void forEachAfterAny(const char16_t *text, qsizetype size, char16_t after, const char16_t *wanted, int count,
                     Visit &&visit)
{
    switch (count) {
    case 1: return Detail::forEachAfterAny<1>(text, size, after, wanted, visit);
    case 2: return Detail::forEachAfterAny<2>(text, size, after, wanted, visit);
    case 3: return Detail::forEachAfterAny<3>(text, size, after, wanted, visit);
    case 4: return Detail::forEachAfterAny<4>(text, size, after, wanted, visit);
    case 5: return Detail::forEachAfterAny<5>(text, size, after, wanted, visit);
    case 6: return Detail::forEachAfterAny<6>(text, size, after, wanted, visit);
    case 7: return Detail::forEachAfterAny<7>(text, size, after, wanted, visit);
    default: return Detail::forEachAfterAny<8>(text, size, after, wanted, visit);
    }
}

// Calls visit(i) for every i from 0 to size - 1, in order, where text[i] is
// one of the count characters of wanted (1 to 8); stops early when visit
// returns false.
template<typename Visit>
void forEachOfAny(const char16_t *text, qsizetype size, const char16_t *wanted, int count, Visit &&visit)
{
    switch (count) {
    case 1: return Detail::forEachOfAny<1>(text, size, wanted, visit);
    case 2: return Detail::forEachOfAny<2>(text, size, wanted, visit);
    case 3: return Detail::forEachOfAny<3>(text, size, wanted, visit);
    case 4: return Detail::forEachOfAny<4>(text, size, wanted, visit);
    case 5: return Detail::forEachOfAny<5>(text, size, wanted, visit);
    case 6: return Detail::forEachOfAny<6>(text, size, wanted, visit);
    case 7: return Detail::forEachOfAny<7>(text, size, wanted, visit);
    default: return Detail::forEachOfAny<8>(text, size, wanted, visit);
    }
}

} // namespace TextScan
