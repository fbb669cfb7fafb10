#include "chart/model/graph_data.h"

#include <algorithm>
#include <atomic>

namespace {
// Below this many points a group on average, the points are walked as they are.
constexpr std::size_t kOutlineGain = 8;
} // namespace

const CSeriesOutline* CUltraGraphDataArray::outline() const {
    const CTimeGroups& groups = timeGroups();
    const std::size_t count = groups.count();
    if (count == 0 || !groups.worthIt() || m_points.size() < kOutlineGain * count || !m_timeOrdered ||
        !m_finite) {
        m_outline = {};
        return nullptr;
    }
    if (!m_outline.outline)
        m_outline.outline = std::make_unique<CSeriesOutline>();
    m_outline.outline->extend(m_points, groups);
    return m_outline.outline.get();
}

std::uint64_t CUltraGraphDataArray::Generation::next() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

bool CUltraGraphDataArray::sameTimes(const CUltraGraphDataArray& other) const {
    if (&other == this)
        return true;
    const std::size_t n = m_points.size();
    if (other.m_points.size() != n)
        return false;
    SameTimes& seen = m_sameTimes;
    // Either series renewed since, or one that took the other's place at its address: from the start.
    if (seen.other != &other || seen.otherGeneration != other.m_generation.value() ||
        seen.generation != m_generation.value())
        seen = {&other, other.m_generation.value(), m_generation.value(), 0, true};
    for (; seen.equal && seen.checked < n; ++seen.checked)
        seen.equal = m_points[seen.checked].time == other.m_points[seen.checked].time;
    return seen.equal;
}
