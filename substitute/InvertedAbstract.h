#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An abstract put back together from OpenAlex's abstract_inverted_index
// ({word: [positions...]}): every word at each of its positions, by
// position, joined by single blanks. Words given the same position (damage;
// OpenAlex gives each position one word) follow each other in byte order,
// so the text does not hang on the order a parser lists an object's
// members in. Negative positions are no position. Keeps its buffers from one
// abstract to the next.
class InvertedAbstract
{
public:
    // An abstract of more words than this is damage, not text: the rest go.
    static constexpr std::size_t kMaximumWords = 100000;

    // Starts the next word of the index; its positions follow.
    void addWord(std::string_view word);
    // A position of the word added last.
    void addPosition(std::int64_t position);

    // The text so far, then empty for the next abstract.
    std::string take();
    // Empty, for the next abstract.
    void clear();

private:
    std::string_view wordAt(std::size_t use) const;

    std::string m_wordText; // the words' texts one after another
    std::pair<std::size_t, std::size_t> m_word{0, 0}; // the last word added, in m_wordText
    std::vector<std::pair<std::size_t, std::size_t>> m_useSpans; // one per position given
    std::vector<std::int64_t> m_usePositions;
    std::vector<std::size_t> m_order, m_positionStart;
};
