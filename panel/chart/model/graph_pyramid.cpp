#include "chart/model/graph_pyramid.h"

void CValuePyramid::clear() {
    m_levels.clear();
    m_covered = 0;
}

template <class Items> void CValuePyramid::extend(const Items& points) {
    const std::size_t n = points.size();
    if (n == m_covered)
        return;
    if (n < m_covered) { // the series was emptied behind our back: start over
        clear();
        if (n == 0)
            return;
    }
    // Only the runs from the one holding the first new point onwards change, on every level.
    std::size_t changed = m_covered / kFanOut;
    std::size_t below = n; // items of the level below: points, then runs
    for (std::size_t level = 0; below > 1 && level < kMaxLevels; ++level) {
        if (m_levels.size() == level)
            m_levels.emplace_back();
        std::vector<Range>& here = m_levels[level];
        here.resize((below + kFanOut - 1) / kFanOut);
        for (std::size_t b = changed; b < here.size(); ++b) {
            const std::size_t from = b * kFanOut, to = std::min(below, from + kFanOut);
            Range r;
            if (level == 0) {
                r = itemRange(points, from);
                for (std::size_t i = from + 1; i < to; ++i)
                    widen(r, itemRange(points, i));
            } else {
                const std::vector<Range>& lower = m_levels[level - 1];
                r = lower[from];
                for (std::size_t i = from + 1; i < to; ++i)
                    widen(r, lower[i]);
            }
            here[b] = r;
        }
        below = here.size();
        changed /= kFanOut;
    }
    m_covered = n;
}

template <class Items>
CValuePyramid::Range CValuePyramid::range(const Items& points, std::size_t begin, std::size_t end) const {
    const auto [a, b, top] = cover(begin, end);
    Range r = itemRange(points, begin);
    const auto take = [&](std::size_t level, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            widen(r, level == 0 ? itemRange(points, i) : m_levels[level - 1][i]);
    };
    take(top, a[top], b[top]);
    // Each level below the top adds what lies between its own ends and those of the level above.
    for (std::size_t l = top; l-- > 0;) {
        take(l, a[l], a[l + 1] * kFanOut);
        take(l, b[l + 1] * kFanOut, b[l]);
    }
    return r;
}

template void CValuePyramid::extend(const std::vector<CUltraGraphData>&);
template void CValuePyramid::extend(const std::vector<CGroupExtremes>&);
template CValuePyramid::Range CValuePyramid::range(const std::vector<CUltraGraphData>&, std::size_t,
                                                   std::size_t) const;
template CValuePyramid::Range CValuePyramid::range(const std::vector<CGroupExtremes>&, std::size_t,
                                                   std::size_t) const;
