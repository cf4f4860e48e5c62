#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace AuthorIndexes
{

// From the citation counts of an author's papers (put in descending order
// here): h, the largest h such that h papers have at least h citations
// each, and g, the largest g such that the top g papers have at least g*g
// together.
template<typename Count>
std::pair<std::int64_t, std::int64_t> hAndG(std::vector<Count> &citations)
{
    std::sort(citations.begin(), citations.end(), std::greater<>());
    std::int64_t h = 0, g = 0, total = 0;
    for (std::size_t i = 0; i < citations.size(); ++i) {
        const auto rank = std::int64_t(i + 1);
        if (std::int64_t(citations[i]) >= rank)
            h = rank;
        total += std::int64_t(citations[i]);
        if (total >= rank * rank)
            g = rank;
    }
    return {h, g};
}

} // namespace AuthorIndexes
