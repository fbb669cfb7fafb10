// A series' outline: each group of equal times as its time, lowest and highest value, the
// same whether the points came at once or one by one, and none where the groups are small. Whether
// two series have the same times, as points arrive and series are replaced.
#include "chart/model/graph_data.h"

#include "core/day_count.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace {

// Seconds with 1 to `most` points each, random values.
std::vector<CUltraGraphData> loggerPoints(int seconds, int most, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sharing(1, most);
    std::uniform_int_distribution<int> value(-50, 50);
    std::vector<CUltraGraphData> points;
    for (int s = 0; s < seconds; ++s)
        for (int k = sharing(rng); k > 0; --k)
            points.push_back({45000.0 + DayCount::fromSeconds(s), double(value(rng))});
    return points;
}

// The outline as a walk over the points would write it.
std::vector<CGroupExtremes> expectedOutline(const std::vector<CUltraGraphData>& points) {
    std::vector<CGroupExtremes> out;
    for (std::size_t from = 0; from < points.size();) {
        std::size_t to = from;
        double low = points[from].value, high = low;
        for (; to < points.size() && points[to].time == points[from].time; ++to) {
            low = std::min(low, points[to].value);
            high = std::max(high, points[to].value);
        }
        out.push_back({points[from].time, low, high});
        from = to;
    }
    return out;
}

void expectOutline(const CUltraGraphDataArray& series, const std::vector<CUltraGraphData>& points,
                   const char* how) {
    const CSeriesOutline* outline = series.outline();
    ASSERT_NE(outline, nullptr) << how;
    const std::vector<CGroupExtremes> expected = expectedOutline(points);
    const std::vector<CGroupExtremes>& items = outline->groups();
    ASSERT_EQ(items.size(), expected.size()) << how;
    ASSERT_EQ(outline->covered(), points.size()) << how;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(items[i].time, expected[i].time) << how << " at " << i;
        ASSERT_EQ(items[i].low, expected[i].low) << how << " at " << i;
        ASSERT_EQ(items[i].high, expected[i].high) << how << " at " << i;
    }
    EXPECT_EQ(items.size(), series.timeGroups().count()) << how;
    // Its summaries follow its groups, rewritten groups included.
    const CBlockRanges& blocks = outline->blockRanges();
    for (std::size_t a = 0; a < items.size(); a += 37) {
        const std::size_t b = std::min(items.size(), a + 1 + a % 200);
        CValuePyramid::Range want{items[a].low, items[a].high};
        for (std::size_t k = a; k < b; ++k)
            CValuePyramid::widen(want, {items[k].low, items[k].high});
        for (const CValuePyramid::Range r :
             {blocks.range(items, outline->pyramid(), a, b), outline->pyramid().range(items, a, b)}) {
            ASSERT_EQ(r.low, want.low) << how << " [" << a << ", " << b << ")";
            ASSERT_EQ(r.high, want.high) << how << " [" << a << ", " << b << ")";
        }
    }
}

TEST(SeriesOutline, GroupsCutToFirstLowestHighestLastAtOnceOrAsPointsArrive) {
    const std::vector<CUltraGraphData> points = loggerPoints(3000, 20, 5);
    CUltraGraphDataArray atOnce(0xFF, 1);
    atOnce.setPoints(std::vector<CUltraGraphData>(points));
    expectOutline(atOnce, points, "at once");

    // Points one by one, the outline asked for now and then: within a group, as its last point
    // arrives and at the first point of the next.
    CUltraGraphDataArray arriving(0xFF, 1);
    std::vector<CUltraGraphData> sofar;
    std::mt19937 rng(9);
    for (const CUltraGraphData& p : points) {
        arriving.add(p);
        sofar.push_back(p);
        if (sofar.size() > 200 && rng() % 7 == 0)
            expectOutline(arriving, sofar, "one by one");
    }
    expectOutline(arriving, points, "one by one, at the end");
}

TEST(SeriesOutline, NoneWhereGroupsAreSmallOrTheSeriesCannotBeWalked) {
    CUltraGraphDataArray small(0xFF, 1);
    small.setPoints(loggerPoints(3000, 4, 3)); // 2.5 points a time
    EXPECT_EQ(small.outline(), nullptr);

    std::vector<CUltraGraphData> shuffled = loggerPoints(3000, 20, 4);
    std::swap(shuffled[10], shuffled[2000]);
    CUltraGraphDataArray outOfOrder(0xFF, 1);
    outOfOrder.setPoints(std::move(shuffled));
    EXPECT_EQ(outOfOrder.outline(), nullptr);
}

// The verdict is remembered between calls and brought up to date with the points added since; it
// must follow every way a series can change, or a drawing would take columns from the wrong series.
TEST(SeriesSameTimes, FollowsThePointsAsTheyArriveAndAsSeriesAreReplaced) {
    const std::vector<CUltraGraphData> points = loggerPoints(2000, 6, 7);
    std::vector<CUltraGraphData> otherValues = points;
    for (CUltraGraphData& p : otherValues)
        p.value = -p.value;
    std::vector<CUltraGraphData> oneMoved = points;
    oneMoved[1500].time += DayCount::fromSeconds(0.25);

    CUltraGraphDataArray a(0xFF, 1), b(0xFF00, 1);
    a.setPoints(std::vector<CUltraGraphData>(points));
    b.setPoints(std::vector<CUltraGraphData>(otherValues));
    EXPECT_TRUE(b.sameTimes(a));
    EXPECT_TRUE(a.sameTimes(a));

    b.add({points.back().time + 1.0, 1.0});
    EXPECT_FALSE(b.sameTimes(a)) << "one point more";
    a.add({points.back().time + 1.0, 2.0});
    EXPECT_TRUE(b.sameTimes(a)) << "the same point added to both";
    a.add({points.back().time + 2.0, 2.0});
    b.add({points.back().time + 3.0, 2.0});
    EXPECT_FALSE(b.sameTimes(a)) << "a later point at another time";

    b.setPoints(std::vector<CUltraGraphData>(otherValues));
    a.setPoints(std::vector<CUltraGraphData>(points));
    EXPECT_TRUE(b.sameTimes(a));
    a.setPoints(std::vector<CUltraGraphData>(oneMoved));
    EXPECT_FALSE(b.sameTimes(a)) << "replaced by as many points, one at another time";

    // A series copied, or moved into the place of the one compared with, is compared anew.
    std::vector<CUltraGraphDataArray> charts;
    charts.emplace_back(0xFF, 1);
    charts[0].setPoints(std::vector<CUltraGraphData>(points));
    EXPECT_TRUE(b.sameTimes(charts[0]));
    CUltraGraphDataArray moved(0xFF, 1);
    moved.setPoints(std::vector<CUltraGraphData>(oneMoved));
    charts[0] = std::move(moved);
    EXPECT_FALSE(b.sameTimes(charts[0]));
    charts[0] = a;
    EXPECT_FALSE(b.sameTimes(charts[0]));
    const CUltraGraphDataArray copy = b;
    EXPECT_TRUE(copy.sameTimes(b));
    EXPECT_FALSE(copy.sameTimes(a));

    b.clear();
    CUltraGraphDataArray empty(0xFF, 1);
    EXPECT_TRUE(b.sameTimes(empty));
}

} // namespace
