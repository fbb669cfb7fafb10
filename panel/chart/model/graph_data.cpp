#include "chart/model/graph_data.h"

#include <algorithm>
#include <atomic>

namespace {
// The outline is four points a group: it pays where groups hold twice that on average.
constexpr std::size_t kOutlineGain = 8;
} // namespace

const CUltraGraphDataArray* CUltraGraphDataArray::outline() const {
    const CTimeGroups& groups = timeGroups();
    const std::size_t count = groups.count();
    if (count == 0 || !groups.worthIt() || m_points.size() < kOutlineGain * count || !m_timeOrdered ||
        !m_finite) {
        m_outline = {};
        return nullptr;
    }
    if (!m_outline.series || m_points.size() < m_outline.covered) {
        m_outline = {};
        m_outline.series = std::make_unique<CUltraGraphDataArray>(m_color, m_visible);
    }
    CUltraGraphDataArray& out = *m_outline.series;
    if (m_outline.covered == m_points.size())
        return &out;
    // Points were added since: the last group written may have grown, so it is written again.
    const std::size_t written = out.m_points.size() / 4;
    std::size_t g = written > 0 ? written - 1 : 0;
    out.truncate(4 * g);
    if (g == 0)
        out.m_points.reserve(4 * count); // points arriving one by one grow it as a vector grows
    for (; g < count; ++g) {
        const std::size_t from = groups.start(g), to = g + 1 < count ? groups.start(g + 1) : m_points.size();
        double low = m_points[from].value, high = low;
        for (std::size_t i = from + 1; i < to; ++i) {
            low = std::min(low, m_points[i].value);
            high = std::max(high, m_points[i].value);
        }
        const double time = m_points[from].time;
        for (const double value : {m_points[from].value, low, high, m_points[to - 1].value})
            out.m_points.push_back({time, value});
    }
    m_outline.covered = m_points.size();
    return &out;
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
