/*
 * Rebuilds text from words given with their positions. addWord appends a word to one shared string
 * and remembers its span; each addPosition after it records a use, as a position and that span at
 * the same index. take orders the uses by position, joins their words and clears the state for the
 * next round.
 */
#include "substitute/InvertedAbstract.h"

#include <algorithm>

void InvertedAbstract::addWord(std::string_view word)
{
    // Offsets, not a view: appending may move the string's buffer.
    m_word = {m_wordText.size(), word.size()};
    m_wordText += word;
}

void InvertedAbstract::addPosition(std::int64_t position)
{
    // The limit is on uses, so a word given at three positions counts three times.
    if (position < 0 || m_usePositions.size() >= kMaximumWords)
        return;
    m_usePositions.push_back(position);
    m_useSpans.push_back(m_word);
}

std::string_view InvertedAbstract::wordAt(std::size_t use) const
{
    return std::string_view(m_wordText).substr(m_useSpans[use].first, m_useSpans[use].second);
}

std::string InvertedAbstract::take()
{
    std::string text;
    if (!m_usePositions.empty()) {
        const std::vector<std::int64_t> &positions = m_usePositions;
        const auto byWord = [&](std::size_t a, std::size_t b) { return wordAt(a) < wordAt(b); };
        std::vector<std::size_t> &order = m_order;
        order.resize(positions.size());
        const auto last = std::size_t(*std::max_element(positions.begin(), positions.end()));
        // With 100 uses the bound is 464: a last position of 463 is counted, 464 is sorted. One
        // stray huge position thus cannot size the count array.
        if (last < 4 * positions.size() + 64) {
            // Positions run from 0 without many gaps, so a count of each
            // position places every word; those sharing one are sorted.
            std::vector<std::size_t> &next = m_positionStart;
            next.assign(last + 2, 0);
            for (const std::int64_t p : positions)
                ++next[std::size_t(p) + 1];
            for (std::size_t p = 1; p < next.size(); ++p)
                next[p] += next[p - 1];
            // Positions {1, 0, 1} give next = {0, 1, 3} here: the word at 0 goes to slot 0, the
            // two at 1 to slots 1 and 2.
            for (std::size_t i = 0; i < positions.size(); ++i)
                order[next[std::size_t(positions[i])]++] = i;
            // next[p] is now where position p + 1 starts.
            for (std::size_t p = 0, start = 0; p <= last; start = next[p++]) {
                if (next[p] - start > 1)
                    std::sort(order.begin() + std::ptrdiff_t(start), order.begin() + std::ptrdiff_t(next[p]), byWord);
            }
        } else {
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return positions[a] != positions[b] ? positions[a] < positions[b] : byWord(a, b);
            });
        }
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k)
                text += ' ';
            text += wordAt(order[k]);
        }
    }
    clear();
    return text;
}

void InvertedAbstract::clear()
{
    m_wordText.clear();
    m_word = {0, 0};
    m_useSpans.clear();
    m_usePositions.clear();
}
