#pragma once
// A series whose points share their times in groups, cut down to each group's time and extremes.
// A thin pen draws the same pixels from it as from the points, since the points of one time always
// fall in one column: a column's rows are the extremes of its groups, and its first and last points
// are found through the groups' starts. A group's time is kept once, and neither its first nor its
// last point is copied, so the outline takes a fraction of what the points do.
#include "chart/model/graph_block_ranges.h"
#include "chart/model/graph_point.h"
#include "chart/model/graph_pyramid.h"
#include "chart/model/graph_time_groups.h"

#include <cstddef>
#include <vector>

class CSeriesOutline {
  public:
    // Takes in the points added since the last call; `groups` must hold all of them. The points
    // already taken must not have changed.
    void extend(const std::vector<CUltraGraphData>& points, const CTimeGroups& groups);
    void clear();

    // One item a group, in the order of the points.
    const std::vector<CGroupExtremes>& groups() const { return m_groups; }
    // The groups' extremes over runs of groups, and their block ranges, for a column's rows.
    const CValuePyramid& pyramid() const { return m_pyramid; }
    const CBlockRanges& blockRanges() const { return m_blocks; }
    // Points taken in so far.
    std::size_t covered() const { return m_covered; }

  private:
    std::vector<CGroupExtremes> m_groups;
    CValuePyramid m_pyramid;
    CBlockRanges m_blocks;
    std::size_t m_covered = 0;
};
