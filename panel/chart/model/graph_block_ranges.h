#pragma once
// For every item of a value pyramid's levels, the range of its block of eight up to and including
// it (its head) and from it on (its tail). A run of points then costs one lookup a level at each
// end, plus the few whole items at its top level and the single points at its two ends, where a
// walk over up to seven items a level, each end, was needed; the walks' varying lengths cost more
// than their loads.
#include "chart/model/graph_point.h"
#include "chart/model/graph_pyramid.h"

#include <cstddef>
#include <vector>

class CBlockRanges {
  public:
    using Range = CValuePyramid::Range;

    void clear();
    // Takes in what the pyramid took in since the last call; it must cover the points handed to range.
    void extend(const CValuePyramid& pyramid);
    // Forgets the points from `count` on, so that the next extend takes them in again as changed.
    void truncate(std::size_t count);

    // Lowest and highest value of points [begin, end); begin < end <= the points covered.
    template <class Items>
    Range range(const Items& points, const CValuePyramid& pyramid, std::size_t begin, std::size_t end) const;

  private:
    std::vector<std::vector<Range>> m_heads, m_tails; // per pyramid level, one per item
    std::size_t m_covered = 0;
};

// ---------------------------------------------------------------------------------------------------

// Inlined: called once a pixel column, inside the column loops, whose state would otherwise be
// reloaded from memory around every call.
template <class Items>
[[gnu::always_inline]] inline CBlockRanges::Range
CBlockRanges::range(const Items& points, const CValuePyramid& pyramid, std::size_t begin,
                    std::size_t end) const {
    constexpr std::size_t f = CValuePyramid::kFanOut;
    const auto [a, b, top] = pyramid.cover(begin, end);
    Range r = itemRange(points, begin);
    const auto widen = [&r](const Range& x) { CValuePyramid::widen(r, x); };
    if (top == 0) {
        for (std::size_t i = begin + 1; i < end; ++i)
            widen(itemRange(points, i));
        return r;
    }
    // The top level's items lie in at most two blocks: a walk over them is as quick as the lookups.
    const std::vector<Range>& items = pyramid.level(top - 1);
    for (std::size_t i = a[top]; i < b[top]; ++i)
        widen(items[i]);
    // Below the top, the items left of a[l + 1] × 8 are the tail of the block holding a[l], and
    // those from b[l + 1] × 8 on the head of the block holding b[l] - 1.
    for (std::size_t l = top - 1; l > 0; --l) {
        if (a[l] < a[l + 1] * f)
            widen(m_tails[l - 1][a[l]]);
        if (b[l] > b[l + 1] * f)
            widen(m_heads[l - 1][b[l] - 1]);
    }
    for (std::size_t i = begin + 1; i < a[1] * f; ++i)
        widen(itemRange(points, i));
    for (std::size_t i = b[1] * f; i < end; ++i)
        widen(itemRange(points, i));
    return r;
}
