#pragma once
// Where the runs of points sharing one time begin. The measurement files keep whole seconds, so a
// file written by two loggers, or at a short period, holds its rows in groups of equal times, and
// points of one time always fall in one pixel column: the drawing finds a column's end among the
// groups, where it is as easy to guess as on evenly spaced rows.
#include "chart/model/graph_point.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CTimeGroups {
  public:
    void clear();
    // Takes in the points added since the last call; the ones already taken must not have changed.
    void extend(const std::vector<CUltraGraphData>& points);
    // Forgets the points from `count` on, so that the next extend takes them in again as changed.
    void truncate(std::size_t count);

    // True when the points come in groups of two or more on average: only then is searching among
    // the groups worth it.
    bool worthIt() const { return m_starts.size() <= m_covered / 2 && m_covered <= UINT32_MAX; }
    std::size_t count() const { return m_starts.size(); }
    // Index of the first point of group g.
    std::size_t start(std::size_t g) const { return m_starts[g]; }
    // Number of groups that begin before point `index`: the group of point index - 1 is the last of them.
    std::size_t before(std::size_t index) const;

  private:
    std::vector<std::uint32_t> m_starts;
    std::size_t m_covered = 0;
};
