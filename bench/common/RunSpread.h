#pragma once

#include <algorithm>

// The median and spread (min..max) of repeated runs of a benchmark, the way
// every benchmark here prints its figures. The median is the middle value of
// the sorted runs (the upper one of the two middle ones for an even count).
struct RunSpread
{
    double median = 0;
    double min = 0;
    double max = 0;

    // Of any list of doubles (QList, std::vector); an empty one gives zeros.
    template<typename Values>
    static RunSpread of(Values values)
    {
        if (values.empty())
            return {};
        std::sort(values.begin(), values.end());
        return {values[values.size() / 2], values.front(), values.back()};
    }
};
