#pragma once
// A series in time order walked column by column: where each pixel column of the plot ends in time,
// the search for the first point past a column, and the rows a column's points cover. The drawing
// builds every thin and wide pen's reduced path on this walk.
#include "chart/model/graph_data.h"
#include "chart/ui/graph_view.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ChartColumns {

// The end times of the plot's columns for one view (CUltraGraphView::columnEndTime), worked out once
// and shared by every series drawn in that view.
class ColumnEnds {
  public:
    static const ColumnEnds& of(const CUltraGraphView& view);
    // x from plotLeft() - 1 (the end of everything left of the plot) to plotRight().
    double end(int x) const { return m_ends[std::size_t(x - m_first)]; }

  private:
    struct Key {
        double left = 0.0, timePerTick = 0.0, pixelsPerTick = 0.0;
        int plotLeft = 0, plotRight = -1;
        bool operator==(const Key&) const = default;
    };
    Key m_key;
    int m_first = 0;
    std::vector<double> m_ends;
};

// First index in [from, end] of a point (or group of points) after time `last`, end when none is;
// the ones before `from` are not. timeAt(k) is the time of the k-th. The search starts at `guess`, where the
// column would end if it held as many points as the ones before, and gallops outwards from there.
template <class TimeAt>
std::size_t firstAfter(TimeAt timeAt, std::size_t from, std::size_t end, double last, std::size_t guess) {
    const auto before = [&](std::size_t k) { return timeAt(k) <= last; };
    guess = std::clamp(guess, from, end);
    // A short walk from the guess first: it is a few points off at most on evenly spaced rows, and
    // on rows that share their times in groups (two loggers on one file). The walk reads neighbours
    // and mispredicts only where it stops.
    constexpr std::size_t kWalk = 16;
    if (guess < end && before(guess)) {
        const std::size_t stop = std::min(end, guess + kWalk);
        for (std::size_t k = guess + 1; k < stop; ++k)
            if (!before(k))
                return k;
        from = guess = stop;
    } else {
        const std::size_t stop = guess - std::min(guess - from, kWalk);
        for (std::size_t k = guess; k > stop; --k)
            if (before(k - 1))
                return k;
        end = guess = stop;
    }
    std::size_t lo = from, hi = end; // the answer lies in [lo, hi]
    if (guess < end && before(guess)) {
        lo = guess + 1;
        for (std::size_t step = 1; lo < hi; step *= 2) { // upwards
            const std::size_t probe = std::min(hi, lo + step) - 1;
            if (!before(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    } else {
        hi = guess;
        for (std::size_t step = 1; lo < hi; step *= 2) { // downwards
            const std::size_t probe = hi - std::min(step, hi - lo);
            if (before(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Lowest and highest value of points [begin, end): a few points are quicker to look at one by one
// than through the pyramid.
constexpr std::size_t kLookAtEach = 16;

template <class Items>
CValuePyramid::Range columnRange(const Items& pts, const CValuePyramid& pyramid, std::size_t begin,
                                 std::size_t end) {
    if (end - begin > kLookAtEach)
        return pyramid.range(pts, begin, end);
    CValuePyramid::Range r = itemRange(pts, begin);
    for (std::size_t k = begin + 1; k < end; ++k) {
        const CValuePyramid::Range x = itemRange(pts, k);
        r.low = std::min(r.low, x.low);
        r.high = std::max(r.high, x.high);
    }
    return r;
}

// The pixel rows covered by points [begin, end), from the top one down.
struct Rows {
    int top, bottom;
};
// Inlined into the column loops, as are the walk's steps below: called once a column, and kept out
// of line the compiler reloads the loop's state from memory around every call.
template <class Items>
[[gnu::always_inline]] inline Rows
columnRows(const Items& pts, const CValuePyramid& pyramid, const CBlockRanges& blocks,
           const CUltraGraphView::ValueScale& scale, std::size_t begin, std::size_t end) {
    const CValuePyramid::Range r = end - begin <= kLookAtEach ? columnRange(pts, pyramid, begin, end)
                                                              : blocks.range(pts, pyramid, begin, end);
    // y falls as the value rises.
    return {scale.toY(r.high), scale.toY(r.low)};
}

// A series in time order, column by column: each step gives a column's x and its points
// [first, end). Where columns hold few points, a column is read in one pass that finds its end and
// the rows its values cover together; longer ones are found by a search and their rows come from
// the series' value pyramid and its block ranges, so that a column costs a few steps whatever the
// number of its points. The rows come with each column only when asked for at the start.
// A series' outline is walked the same way, a group for a point: its columns are runs of groups.
struct WalkColumn {
    int x;
    std::size_t first, end;
    Rows rows{0, 0}; // only when asked for
};

template <class Items> class ColumnWalk {
  public:
    using Column = WalkColumn;

    ColumnWalk(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
               std::size_t end, bool withRows)
        : ColumnWalk(view, series.points(), series.pyramid(), withRows ? &series.blockRanges() : nullptr,
                     &series.timeGroups(), begin, end) {}
    // Groups [begin, end) of the outline, always with their rows.
    ColumnWalk(const CUltraGraphView& view, const CSeriesOutline& outline, std::size_t begin, std::size_t end)
        : ColumnWalk(view, outline.groups(), outline.pyramid(), &outline.blockRanges(), nullptr, begin, end) {
    }

    const CUltraGraphView::ValueScale& scale() const { return m_scale; }

    [[gnu::always_inline]] bool next(Column* column) {
        if (m_i >= m_end)
            return false;
        const bool withRows = m_blocks != nullptr;
        const std::size_t i = m_i;
        // Point i lies right of column x; on dense series, in the very next one.
        m_x = m_x < m_right && m_pts[i].time <= m_ends.end(m_x + 1) ? m_x + 1 : m_view.timeToX(m_pts[i].time);
        const double last = m_ends.end(m_x);
        std::size_t j = i + 1;
        bool haveRows = false;
        if (withRows && m_onePass) {
            const CValuePyramid::Range first = itemRange(m_pts, i);
            double low = first.low, high = first.high;
            const std::size_t stop = std::min(m_end, i + 2 * kLookAtEach);
            for (; j < stop && m_pts[j].time <= last; ++j) {
                const CValuePyramid::Range r = itemRange(m_pts, j);
                low = std::min(low, r.low);
                high = std::max(high, r.high);
            }
            if (j < stop || j == m_end) {
                column->rows = {m_scale.toY(high), m_scale.toY(low)};
                haveRows = true;
            }
        }
        if (!haveRows && m_grouped) {
            // The column ends where a group begins: the search goes over the groups.
            if (m_groupAt != i)
                m_group = m_groups->before(i + 1) - 1;
            const std::size_t g = firstAfter([this](std::size_t k) { return m_pts[m_groups->start(k)].time; },
                                             m_group + 1, m_groupEnd, last, m_group + m_groupsPerColumn);
            m_groupsPerColumn = runningMean(m_groupsPerColumn, g - m_group);
            j = g < m_groupEnd ? m_groups->start(g) : m_end;
            m_group = g;
            m_groupAt = j;
        } else if (!haveRows) {
            j = firstAfter([this](std::size_t k) { return m_pts[k].time; }, j, m_end, last, i + m_perColumn);
        }
        m_perColumn = runningMean(m_perColumn, j - i);
        if (withRows && !haveRows)
            column->rows = columnRows(m_pts, m_pyramid, *m_blocks, m_scale, i, j);
        column->x = m_x;
        column->first = i;
        column->end = j;
        m_i = j;
        return true;
    }

  private:
    ColumnWalk(const CUltraGraphView& view, const Items& pts, const CValuePyramid& pyramid,
               const CBlockRanges* blocks, const CTimeGroups* groups, std::size_t begin, std::size_t end)
        : m_view(view), m_pts(pts), m_pyramid(pyramid), m_blocks(blocks), m_ends(ColumnEnds::of(view)),
          m_scale(view.valueScale()), m_right(view.plotRight()), m_x(view.plotLeft() - 1), m_i(begin),
          m_end(end), m_groups(groups), m_grouped(groups && groups->worthIt()),
          m_groupEnd(m_grouped ? groups->before(end) : 0),
          m_onePass((end - begin) / std::size_t(std::max(1, m_right - m_x)) <= kLookAtEach) {}

    // A mean over the last few columns, so that columns whose counts alternate guess between them.
    static std::size_t runningMean(std::size_t mean, std::size_t count) { return (3 * mean + count + 2) / 4; }

    const CUltraGraphView& m_view;
    const Items& m_pts;
    const CValuePyramid& m_pyramid;
    const CBlockRanges* const m_blocks; // when the rows are asked for
    const ColumnEnds& m_ends;
    const CUltraGraphView::ValueScale m_scale;
    const int m_right;
    int m_x;
    std::size_t m_i;
    const std::size_t m_end;
    std::size_t m_perColumn = 1; // points in the columns before, a running mean
    // Points that share their times in groups: the groups (none for an outline, whose items each
    // have a time of their own), the one the next column starts with (when m_groupAt is that
    // column's first point) and the groups per column, a running mean.
    const CTimeGroups* const m_groups;
    const bool m_grouped;
    const std::size_t m_groupEnd;
    std::size_t m_group = 0, m_groupAt = std::size_t(-1);
    std::size_t m_groupsPerColumn = 1;
    // Whether columns are read in one pass, decided once for the view from the points per column on
    // average: where columns hold about as many as kLookAtEach, switching from one way to the other
    // between neighbouring columns costs more than either. A column too long for the pass is still
    // found by the search.
    const bool m_onePass;
};

// A walk over a series' points, or over its outline's groups.
ColumnWalk(const CUltraGraphView&, const CUltraGraphDataArray&, std::size_t, std::size_t, bool)
    ->ColumnWalk<std::vector<CUltraGraphData>>;
ColumnWalk(const CUltraGraphView&, const CSeriesOutline&, std::size_t, std::size_t)
    ->ColumnWalk<std::vector<CGroupExtremes>>;
} // namespace ChartColumns
