// The column walk the reduced drawing stands on: the end times of the plot's columns, the search for
// the first point past a column, and the columns a walk finds, against looking at every point.
#include "chart/ui/graph_column_walk.h"

#include "chart/ui/graph_render.h"
#include "core/day_count.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace ChartColumns;

constexpr double kFirst = 45000.0;

// Every column's end is the view's own, also once the view has moved on: the ends are kept from
// one view to the next, and must not be those of the view before.
TEST(ColumnEnds, AreTheViewsColumnEndsAfterEveryZoomAndScroll) {
    CUltraGraphView view;
    view.setClientSize(333, 200);
    view.setTimeRange(kFirst, kFirst + DayCount::fromSeconds(86399));
    for (int step = 0; step < 12; ++step) {
        const ColumnEnds& ends = ColumnEnds::of(view);
        for (int x = view.plotLeft() - 1; x <= view.plotRight(); ++x)
            ASSERT_EQ(ends.end(x), view.columnEndTime(x)) << "step " << step << ", column " << x;
        if (step % 3 == 2)
            view.scrollLeft();
        else
            view.zoomIn();
    }
    view.setClientSize(500, 200); // a wider plot from the same left time
    const ColumnEnds& wider = ColumnEnds::of(view);
    for (int x = view.plotLeft() - 1; x <= view.plotRight(); ++x)
        ASSERT_EQ(wider.end(x), view.columnEndTime(x)) << "wider plot, column " << x;
}

// The first index past `last` among [from, end), for every `last` around every time, from every
// guess, on times one apart, in groups of equal times, with long runs and with gaps: the same as
// a binary search, whether the answer lies near the guess or far beyond the short walk from it.
TEST(FirstAfter, FindsWhatABinarySearchFinds) {
    std::mt19937 rng(4);
    struct Times {
        const char* name;
        std::vector<double> times;
    };
    std::vector<Times> cases{
        {"one apart", {}}, {"groups of one to four", {}}, {"long runs", {}}, {"gaps", {}}};
    for (int i = 0; i < 120; ++i)
        cases[0].times.push_back(i);
    std::uniform_int_distribution<int> group(1, 4);
    for (int t = 0; cases[1].times.size() < 120; ++t)
        for (int k = group(rng); k > 0; --k)
            cases[1].times.push_back(t);
    for (int t = 0; cases[2].times.size() < 120; ++t)
        cases[2].times.insert(cases[2].times.end(), std::size_t(t % 3 == 0 ? 40 : 1), double(t));
    std::exponential_distribution<double> gap(0.2);
    cases[3].times.push_back(0.0);
    while (cases[3].times.size() < 120)
        cases[3].times.push_back(cases[3].times.back() + std::floor(gap(rng)));
    for (const Times& c : cases) {
        const std::vector<double>& t = c.times;
        const auto timeAt = [&](std::size_t k) { return t[k]; };
        for (const std::size_t from : {std::size_t(0), std::size_t(7), std::size_t(60)})
            for (std::size_t end : {t.size(), std::size_t(90)}) {
                for (double last = t[from] - 1.0; last <= t[end - 1] + 1.0; last += 0.5) {
                    const std::size_t want =
                        std::size_t(std::upper_bound(t.begin() + std::ptrdiff_t(from),
                                                     t.begin() + std::ptrdiff_t(end), last) -
                                    t.begin());
                    for (std::size_t guess = 0; guess <= t.size() + 3; ++guess)
                        ASSERT_EQ(firstAfter(timeAt, from, end, last, guess), want)
                            << c.name << ": from " << from << ", end " << end << ", last " << last
                            << ", guess " << guess;
                }
            }
    }
}

// Each column's x and points [first, end), and its rows when asked for, as mapping every point
// finds them: a column holds exactly the points that fall in it.
void expectColumnsOf(const CUltraGraphView& view, const CUltraGraphDataArray& series,
                     const std::string& where) {
    const std::vector<CUltraGraphData>& pts = series.points();
    const auto [begin, end] = CUltraGraphRenderer::visibleRange(view, series);
    const CUltraGraphView::ValueScale scale = view.valueScale();
    for (const bool withRows : {true, false}) {
        ColumnWalk walk(view, series, begin, end, withRows);
        WalkColumn c;
        std::size_t next = begin;
        int lastX = view.plotLeft() - 1;
        while (walk.next(&c)) {
            ASSERT_EQ(c.first, next) << where;
            ASSERT_LT(c.first, c.end) << where;
            ASSERT_GT(c.x, lastX) << where << ": columns go left to right";
            int top = scale.toY(pts[c.first].value), bottom = top;
            for (std::size_t k = c.first; k < c.end; ++k) {
                ASSERT_EQ(view.timeToX(pts[k].time), c.x) << where << ": point " << k;
                top = std::min(top, scale.toY(pts[k].value));
                bottom = std::max(bottom, scale.toY(pts[k].value));
            }
            if (c.end < end) {
                ASSERT_NE(view.timeToX(pts[c.end].time), c.x)
                    << where << ": the column ends early at " << c.end;
            }
            if (withRows) {
                EXPECT_EQ(c.rows.top, top) << where << ", column " << c.x;
                EXPECT_EQ(c.rows.bottom, bottom) << where << ", column " << c.x;
            }
            next = c.end;
            lastX = c.x;
        }
        ASSERT_EQ(next, end) << where << ": the walk stopped early";
    }
    // A series of busy times is walked through its outline too: the same columns, as runs of whole
    // groups, with the same rows.
    const CSeriesOutline* outline = series.outline();
    if (!outline)
        return;
    const CTimeGroups& groups = series.timeGroups();
    const auto pointOf = [&](std::size_t g) { return g < groups.count() ? groups.start(g) : pts.size(); };
    ColumnWalk points(view, series, begin, end, true);
    const std::vector<CGroupExtremes>& items = outline->groups();
    const auto first = std::partition_point(items.begin(), items.end(), [&](const CGroupExtremes& g) {
        return view.timeToX(g.time) < view.plotLeft();
    });
    const auto last = std::partition_point(first, items.end(), [&](const CGroupExtremes& g) {
        return view.timeToX(g.time) <= view.plotRight();
    });
    ColumnWalk walk(view, *outline, std::size_t(first - items.begin()), std::size_t(last - items.begin()));
    WalkColumn want, got;
    while (points.next(&want)) {
        ASSERT_TRUE(walk.next(&got)) << where << ": the outline's walk stopped early";
        EXPECT_EQ(got.x, want.x) << where;
        EXPECT_EQ(pointOf(got.first), want.first) << where << ", column " << want.x;
        EXPECT_EQ(pointOf(got.end), want.end) << where << ", column " << want.x;
        EXPECT_EQ(got.rows.top, want.rows.top) << where << ", column " << want.x;
        EXPECT_EQ(got.rows.bottom, want.rows.bottom) << where << ", column " << want.x;
    }
    EXPECT_FALSE(walk.next(&got)) << where << ": the outline's walk goes on past the points";
}

struct WalkCase {
    const char* name;
    int pointsPerSecond; // at most; 0: one point every `spacing` seconds
    int spacing;
};

class ColumnWalkTest : public ::testing::TestWithParam<WalkCase> {};

// From the whole day down to a few seconds across the plot: columns of hundreds of points found by
// the search, columns of a few read in one pass, and columns far apart.
TEST_P(ColumnWalkTest, ColumnsHoldThePointsThatFallInThem) {
    const WalkCase c = GetParam();
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> sharing(1, std::max(1, c.pointsPerSecond));
    std::normal_distribution<double> step(0.0, 2.0);
    CUltraGraphDataArray series(0xFF, 1);
    double value = 50.0;
    for (int second = 0; second < 86400; second += c.spacing)
        for (int k = c.pointsPerSecond ? sharing(rng) : 1; k > 0; --k)
            series.add({kFirst + DayCount::fromSeconds(second), value += step(rng)});
    CUltraGraphView view;
    view.setClientSize(421, 240);
    view.setTimeRange(kFirst, kFirst + DayCount::fromSeconds(86399));
    const CValuePyramid::Range range = CUltraGraphDataArray::chartRange({series});
    view.setValueRange(range.low, range.high);
    for (int step = 0; step < 40; ++step) {
        expectColumnsOf(view, series, std::string(c.name) + ", zoom step " + std::to_string(step));
        if (HasFatalFailure() || !view.zoomIn())
            return;
        if (step % 4 == 1)
            view.scrollLeft();
    }
}

INSTANTIATE_TEST_SUITE_P(Series, ColumnWalkTest,
                         ::testing::Values(WalkCase{"one a second", 0, 1},
                                           WalkCase{"one to four a second", 4, 1},
                                           WalkCase{"one to sixteen a second", 16, 1},
                                           WalkCase{"one every 97 seconds", 0, 97}),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// Points on the very last time of a column and on the first time of the next go to their own
// columns, in one pass and in the search alike.
TEST(ColumnWalk, PointsOnAColumnEdgeStayInTheirColumn) {
    CUltraGraphView view;
    view.setClientSize(300, 200);
    view.setTimeRange(kFirst, kFirst + 1.0);
    view.setValueRange(0, 100);
    for (const int perSide : {1, 40}) {
        CUltraGraphDataArray edges(0xFF, 1);
        for (int x = view.plotLeft(); x < view.plotRight(); ++x) {
            const double end = view.columnEndTime(x);
            for (int k = 0; k < perSide; ++k)
                edges.add({end, double((x + k) % 90)});
            for (int k = 0; k < perSide; ++k)
                edges.add({std::nextafter(end, 1e300), double((x * 7 + k) % 90)});
        }
        expectColumnsOf(view, edges, std::to_string(perSide) + " points on each side of every edge");
    }
}

} // namespace
