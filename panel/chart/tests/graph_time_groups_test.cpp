// Groups of points sharing a time: the same whether taken in at once or as points arrive.
#include "chart/model/graph_time_groups.h"

#include <gtest/gtest.h>

namespace {

std::vector<CUltraGraphData> pointsAt(const std::vector<double>& times) {
    std::vector<CUltraGraphData> points;
    for (double t : times)
        points.push_back({t, 1.0});
    return points;
}

TEST(TimeGroups, GroupsOfEqualTimesTakenInAtOnceOrOneByOne) {
    const std::vector<CUltraGraphData> points = pointsAt({1, 1, 1, 2, 3, 3, 4, 4, 4, 4});
    CTimeGroups whole, growing;
    whole.extend(points);
    std::vector<CUltraGraphData> arriving;
    for (const CUltraGraphData& p : points) {
        arriving.push_back(p);
        growing.extend(arriving);
    }
    for (const CTimeGroups* groups : {&whole, &growing}) {
        ASSERT_EQ(groups->count(), 4u);
        EXPECT_EQ(groups->start(0), 0u);
        EXPECT_EQ(groups->start(1), 3u);
        EXPECT_EQ(groups->start(2), 4u);
        EXPECT_EQ(groups->start(3), 6u);
        EXPECT_EQ(groups->before(0), 0u);
        EXPECT_EQ(groups->before(4), 2u); // point 3 lies in the group that begins at it
        EXPECT_EQ(groups->before(5), 3u);
        EXPECT_EQ(groups->before(10), 4u);
        EXPECT_TRUE(groups->worthIt()); // ten points in four groups
    }
}

TEST(TimeGroups, WorthItOnlyWithTwoPointsAGroupAndStartsOverWhenEmptied) {
    CTimeGroups groups;
    groups.extend(pointsAt({1, 2, 3, 3}));
    EXPECT_FALSE(groups.worthIt()); // three groups of four points
    groups.extend(pointsAt({5, 5}));
    EXPECT_EQ(groups.count(), 1u); // fewer points than before: a new series
    EXPECT_TRUE(groups.worthIt());
}

} // namespace
