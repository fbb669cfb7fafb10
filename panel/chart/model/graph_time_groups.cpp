#include "chart/model/graph_time_groups.h"

#include <algorithm>

void CTimeGroups::clear() {
    m_starts.clear();
    m_covered = 0;
}

void CTimeGroups::extend(const std::vector<CUltraGraphData>& points) {
    const std::size_t n = points.size();
    if (n < m_covered) // the series was emptied behind our back: start over
        clear();
    if (n > UINT32_MAX) { // beyond what the index holds: no groups, searches go over the points
        m_starts.clear();
        m_covered = n;
        return;
    }
    for (std::size_t k = m_covered; k < n; ++k)
        if (k == 0 || points[k].time != points[k - 1].time)
            m_starts.push_back(std::uint32_t(k));
    m_covered = n;
}

void CTimeGroups::truncate(std::size_t count) {
    if (count >= m_covered)
        return;
    m_starts.resize(before(count));
    m_covered = count;
}

std::size_t CTimeGroups::before(std::size_t index) const {
    return std::size_t(std::lower_bound(m_starts.begin(), m_starts.end(), index) - m_starts.begin());
}
