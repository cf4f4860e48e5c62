#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

// The median and spread (min..max) of repeated runs of a benchmark, the way
// every benchmark here prints its figures. The median is the middle value of
// the sorted runs (the upper one of the two middle ones for an even count).
struct RunSpread
{
    double median = 0;
    double min = 0;
    double max = 0;
    // Where the median of what was measured lies, at 95% confidence, from the
    // order statistics of the runs: nothing is assumed about how the runs
    // spread. With few runs this is min..max.
    double medianLow = 0;
    double medianHigh = 0;

    // Of any list of doubles (QList, std::vector); an empty one gives zeros.
    template<typename Values>
    static RunSpread of(Values values)
    {
        if (values.empty())
            return {};
        std::sort(values.begin(), values.end());
        // Ranks from 1: the normal approximation of the binomial number of
        // runs below the median, rounded outwards.
        const auto count = static_cast<double>(values.size());
        const double reach = 1.96 * std::sqrt(count);
        const auto lowRank = static_cast<std::size_t>(std::max(1.0, std::floor((count - reach) / 2)));
        const auto highRank = static_cast<std::size_t>(std::min(count, std::ceil(1 + (count + reach) / 2)));
        return {values[values.size() / 2], values.front(), values.back(), values[lowRank - 1], values[highRank - 1]};
    }
};
