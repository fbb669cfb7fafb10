#include "chart/model/graph_outline.h"

#include <algorithm>

void CSeriesOutline::clear() {
    m_groups.clear();
    m_pyramid.clear();
    m_blocks.clear();
    m_covered = 0;
}

void CSeriesOutline::extend(const std::vector<CUltraGraphData>& points, const CTimeGroups& groups) {
    if (points.size() < m_covered) // the series was emptied behind our back: start over
        clear();
    if (points.size() == m_covered)
        return;
    const std::size_t count = groups.count();
    // The last group written may have grown since, so it is written again.
    std::size_t g = m_groups.empty() ? 0 : m_groups.size() - 1;
    m_groups.resize(g);
    m_pyramid.truncate(g);
    m_blocks.truncate(g);
    if (g == 0)
        m_groups.reserve(count); // points arriving one by one grow it as a vector grows
    for (; g < count; ++g) {
        const std::size_t from = groups.start(g), to = g + 1 < count ? groups.start(g + 1) : points.size();
        double low = points[from].value, high = low;
        for (std::size_t i = from + 1; i < to; ++i) {
            low = std::min(low, points[i].value);
            high = std::max(high, points[i].value);
        }
        m_groups.push_back({points[from].time, low, high});
    }
    m_pyramid.extend(m_groups);
    m_blocks.extend(m_pyramid);
    m_covered = points.size();
}
