#pragma once
// The chart's data: points and series.
#include <cmath>
#include <cstdint>
#include <vector>

// One point: a date-time (day count since 30 December 1899) and a value.
struct CUltraGraphData {
    double time = 0.0;
    double value = 0.0;
};

// One series: visibility, colour (0x00BBGGRR) and its points in the order they were added.
class CUltraGraphDataArray {
  public:
    CUltraGraphDataArray(std::uint32_t color, int visible) : m_color(color), m_visible(visible ? 1 : 0) {}

    std::uint32_t color() const { return m_color; }
    void setColor(std::uint32_t c) { m_color = c; }
    int visible() const { return m_visible; }
    void setVisible(int on) { m_visible = on ? 1 : 0; }

    const std::vector<CUltraGraphData>& points() const { return m_points; }
    int add(const CUltraGraphData& p) {
        if (!m_points.empty() && !(p.time >= m_points.back().time))
            m_timeOrdered = false;
        if (!std::isfinite(p.value) || !std::isfinite(p.time))
            m_finite = false;
        m_points.push_back(p);
        return int(m_points.size()) - 1;
    }
    void reserve(std::size_t n) { m_points.reserve(n); }
    void clear() {
        m_points.clear();
        m_timeOrdered = true;
        m_finite = true;
    }
    // True while every point came no earlier than the one before: then the visible part can be found
    // by binary search instead of a walk over the whole series.
    bool timeOrdered() const { return m_timeOrdered; }
    // True while every time and value is a finite number.
    bool finite() const { return m_finite; }

  private:
    std::uint32_t m_color;
    int m_visible;
    std::vector<CUltraGraphData> m_points;
    bool m_timeOrdered = true;
    bool m_finite = true;
};
