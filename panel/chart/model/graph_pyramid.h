#pragma once
// The lowest and highest value of a series over runs of 8, 64, 512, ... consecutive points. Any
// run of points is covered by a few whole runs per level plus some single points at its ends, so its
// extremes, and the first or last of its points that passes a test, cost a few steps per level
// instead of a walk over the run: drawing follows the plot's width rather than the number of points.
#include "chart/model/graph_point.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

struct CValueRange {
    double low;
    double high;
};
// The values of item i of what a pyramid is built over: a point's one value, or the extremes of a
// group of points.
inline CValueRange itemRange(const std::vector<CUltraGraphData>& items, std::size_t i) {
    const double v = items[i].value;
    return {v, v};
}
inline CValueRange itemRange(const std::vector<CGroupExtremes>& items, std::size_t i) {
    return {items[i].low, items[i].high};
}

// Items is one of the two above: a series' points, or its outline's groups.
class CValuePyramid {
  public:
    // Short runs keep the single points at the ends of a column few; the levels cost 16 / 7 bytes
    // a point on top of the point's own 16.
    static constexpr std::size_t kFanOut = 8;

    using Range = CValueRange;
    // Widens r to take in `by`; written so that the column loops it is inlined into stay free of
    // branches.
    static void widen(Range& r, const Range& by) {
        r.low = by.low < r.low ? by.low : r.low;
        r.high = by.high > r.high ? by.high : r.high;
    }

    void clear();
    // Takes in the points added since the last call; the ones already taken must not have changed.
    template <class Items> void extend(const Items& points);
    // Forgets the points from `count` on, so that the next extend takes them in again as changed.
    void truncate(std::size_t count) { m_covered = std::min(m_covered, count); }
    std::size_t covered() const { return m_covered; }
    std::size_t levels() const { return m_levels.size(); }
    // The ranges of the runs of kFanOut^(l + 1) points, in order.
    const std::vector<Range>& level(std::size_t l) const { return m_levels[l]; }
    static constexpr std::size_t kMaxLevels = 22;

    // How points [begin, end) lie over the levels: a[l], b[l] are the first and one past the last item
    // of level l (0: points, l: runs of kFanOut^l points) lying wholly inside, up to `top`, the
    // highest level with a whole item inside.
    struct Cover {
        std::array<std::size_t, kMaxLevels + 1> a, b;
        std::size_t top;
    };
    // Inlined: asked once a pixel column.
    [[gnu::always_inline]] Cover cover(std::size_t begin, std::size_t end) const {
        Cover c;
        c.a[0] = begin;
        c.b[0] = end;
        c.top = 0;
        while (c.top < m_levels.size()) {
            const std::size_t up = (c.a[c.top] + kFanOut - 1) / kFanOut, down = c.b[c.top] / kFanOut;
            if (up >= down)
                break;
            c.a[c.top + 1] = up;
            c.b[c.top + 1] = down;
            ++c.top;
        }
        return c;
    }

    // Lowest and highest value of points [begin, end); begin < end <= covered().
    template <class Items> Range range(const Items& points, std::size_t begin, std::size_t end) const;

    // First / last index in [begin, end) of a point for which holds(value, value) is true, or end when
    // none. holds(low, high) must tell exactly whether a run with those extremes holds such a point.
    template <class Items, class Holds>
    std::size_t first(const Items& points, std::size_t begin, std::size_t end, Holds holds) const;
    template <class Items, class Holds>
    std::size_t last(const Items& points, std::size_t begin, std::size_t end, Holds holds) const;

  private:
    // Level -1 is a single point, level l a run of kFanOut^(l+1) points.
    struct Run {
        int level;
        std::size_t index;
    };
    // The runs that make up [begin, end), left to right (or right to left), each as large as fits;
    // visit returns false to stop.
    template <class Visit>
    void forEachRun(std::size_t begin, std::size_t end, bool backwards, Visit visit) const;
    template <class Items> Range runRange(const Items& points, const Run& run) const;
    template <class Items, class Holds>
    std::size_t find(const Items& points, std::size_t begin, std::size_t end, bool backwards,
                     Holds& holds) const;
    // The first (or last) point inside a run that is known to hold one.
    template <class Items, class Holds>
    std::size_t descend(const Items& points, Run run, bool backwards, Holds& holds) const;

    std::vector<std::vector<Range>> m_levels;
    std::size_t m_covered = 0;
};

// ---------------------------------------------------------------------------------------------------

template <class Visit>
void CValuePyramid::forEachRun(std::size_t begin, std::size_t end, bool backwards, Visit visit) const {
    // Walking up, the runs at the near edge go out at once and those at the far edge wait on a stack,
    // since they come after everything above them.
    std::array<Run, kMaxLevels * kFanOut> later;
    std::size_t waiting = 0;
    std::size_t a = begin, b = end;
    int level = -1;
    auto handOut = [&](std::size_t from, std::size_t to, bool farEdge) { // [from, to) at `level`
        if (farEdge) {
            if (backwards)
                for (std::size_t i = from; i < to; ++i)
                    later[waiting++] = {level, i};
            else
                for (std::size_t i = to; i-- > from;)
                    later[waiting++] = {level, i};
            return true;
        }
        if (backwards) {
            for (std::size_t i = to; i-- > from;)
                if (!visit(Run{level, i}))
                    return false;
        } else {
            for (std::size_t i = from; i < to; ++i)
                if (!visit(Run{level, i}))
                    return false;
        }
        return true;
    };
    while (level + 1 < int(m_levels.size())) {
        const std::size_t up = (a + kFanOut - 1) / kFanOut * kFanOut, down = b / kFanOut * kFanOut;
        if (up >= down)
            break;
        if (!handOut(backwards ? down : a, backwards ? b : up, false))
            return;
        handOut(backwards ? a : down, backwards ? up : b, true);
        a = up / kFanOut;
        b = down / kFanOut;
        ++level;
    }
    if (!handOut(a, b, false))
        return;
    while (waiting > 0)
        if (!visit(later[--waiting]))
            return;
}

template <class Items, class Holds>
std::size_t CValuePyramid::descend(const Items& points, Run run, bool backwards, Holds& holds) const {
    while (run.level >= 0) {
        const std::size_t from = run.index * kFanOut;
        const std::size_t to = std::min(
            from + kFanOut, run.level == 0 ? points.size() : m_levels[std::size_t(run.level - 1)].size());
        --run.level;
        for (std::size_t k = 0; k < to - from; ++k) {
            const std::size_t i = backwards ? to - 1 - k : from + k;
            const Range r = runRange(points, Run{run.level, i});
            if (holds(r.low, r.high)) {
                run.index = i;
                break;
            }
        }
    }
    return run.index;
}

template <class Items, class Holds>
std::size_t CValuePyramid::find(const Items& points, std::size_t begin, std::size_t end, bool backwards,
                                Holds& holds) const {
    std::size_t found = end;
    forEachRun(begin, end, backwards, [&](const Run& run) {
        const Range r = runRange(points, run);
        if (!holds(r.low, r.high))
            return true;
        found = descend(points, run, backwards, holds);
        return false;
    });
    return found;
}

template <class Items, class Holds>
std::size_t CValuePyramid::first(const Items& points, std::size_t begin, std::size_t end, Holds holds) const {
    return find(points, begin, end, false, holds);
}

template <class Items, class Holds>
std::size_t CValuePyramid::last(const Items& points, std::size_t begin, std::size_t end, Holds holds) const {
    return find(points, begin, end, true, holds);
}

template <class Items>
CValuePyramid::Range CValuePyramid::runRange(const Items& points, const Run& run) const {
    if (run.level < 0)
        return itemRange(points, run.index);
    return m_levels[std::size_t(run.level)][run.index];
}
