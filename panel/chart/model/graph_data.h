#pragma once
// The chart's data: points and series.
#include "chart/model/graph_block_ranges.h"
#include "chart/model/graph_outline.h"
#include "chart/model/graph_point.h"
#include "chart/model/graph_pyramid.h"
#include "chart/model/graph_time_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One series: visibility, colour (0x00BBGGRR) and its points in the order they were added.
class CUltraGraphDataArray {
  public:
    CUltraGraphDataArray(std::uint32_t color, int visible) : m_color(color), m_visible(visible ? 1 : 0) {}

    std::uint32_t color() const { return m_color; }
    void setColor(std::uint32_t c) { m_color = c; }
    int visible() const { return m_visible; }
    void setVisible(int on) { m_visible = on ? 1 : 0; }
    // Visible and with points: something to draw.
    bool shown() const { return m_visible && !m_points.empty(); }

    const std::vector<CUltraGraphData>& points() const { return m_points; }
    int add(const CUltraGraphData& p) {
        note(p, m_points.empty() ? nullptr : &m_points.back());
        m_points.push_back(p);
        return int(m_points.size()) - 1;
    }
    // All points at once, taken over without a copy (a read hands its whole result).
    void setPoints(std::vector<CUltraGraphData>&& points) {
        clear();
        m_points = std::move(points);
        for (std::size_t i = 0; i < m_points.size(); ++i)
            note(m_points[i], i > 0 ? &m_points[i - 1] : nullptr);
    }
    void reserve(std::size_t n) { m_points.reserve(n); }
    void clear() {
        m_generation.renew();
        m_points.clear();
        m_pyramid.clear();
        m_blocks.clear();
        m_groups.clear();
        m_outline = {};
        m_timeOrdered = true;
        m_finite = true;
        m_rangeKnown = false;
    }
    // True while every point came no earlier than the one before: then the visible part can be found
    // by binary search instead of a walk over the whole series.
    bool timeOrdered() const { return m_timeOrdered; }
    // True while every time and value is a finite number.
    bool finite() const { return m_finite; }

    // The value extremes over runs of points, brought up to date with the points on first use after
    // they changed. Not for use from several threads at once.
    const CValuePyramid& pyramid() const {
        m_pyramid.extend(m_points);
        return m_pyramid;
    }
    // The pyramid's block heads and tails, for ranges at a few lookups each; brought up to date with
    // the pyramid. Built only for the series a drawing walks column by column.
    const CBlockRanges& blockRanges() const {
        m_blocks.extend(pyramid());
        return m_blocks;
    }
    // Where the runs of points sharing a time begin, brought up to date like the pyramid.
    const CTimeGroups& timeGroups() const {
        m_groups.extend(m_points);
        return m_groups;
    }
    // The series with each group of points sharing a time cut down to its time and extremes, which
    // a thin pen draws the same pixels from (see CSeriesOutline). Nothing when the groups hold too
    // few points for that. Brought up to date like the pyramid.
    const CSeriesOutline* outline() const;

    // True when this series has as many points as `other`, at the same times one by one, so that a
    // drawing finds the same columns in both. Checked in full once, then only for the points added
    // since. Not for use from several threads at once.
    bool sameTimes(const CUltraGraphDataArray& other) const;

    // Lowest and highest value of all points, NaN values passed over; nothing without points. Kept up
    // to date as points come, so that a chart's range needs no pyramid: a series drawn through its
    // outline never builds one of its own.
    std::optional<CValuePyramid::Range> valueRange() const {
        if (m_points.empty())
            return std::nullopt;
        if (!m_rangeKnown) {
            m_range = {m_points.front().value, m_points.front().value};
            for (const CUltraGraphData& p : m_points)
                widenRange(p.value);
            m_rangeKnown = true;
        }
        return m_range;
    }

    // The value range a chart of these series spans: every value, and 0 to 1 at least.
    static CValuePyramid::Range chartRange(const std::vector<CUltraGraphDataArray>& series) {
        CValuePyramid::Range r{0.0, 1.0};
        for (const CUltraGraphDataArray& s : series)
            if (const auto range = s.valueRange()) {
                r.low = std::min(r.low, range->low);
                r.high = std::max(r.high, range->high);
            }
        return r;
    }

  private:
    void note(const CUltraGraphData& p, const CUltraGraphData* before) {
        if (before && !(p.time >= before->time))
            m_timeOrdered = false;
        if (!std::isfinite(p.value) || !std::isfinite(p.time))
            m_finite = false;
        if (!before) {
            m_range = {p.value, p.value};
            m_rangeKnown = true;
        } else if (m_rangeKnown) {
            widenRange(p.value);
        }
    }
    void widenRange(double value) const {
        if (std::isnan(m_range.low)) // only NaN so far
            m_range = {value, value};
        else
            CValuePyramid::widen(m_range, {value, value});
    }

    // The outline, built on demand; a copy of the series builds its own.
    struct OutlineCache {
        std::unique_ptr<CSeriesOutline> outline;
        OutlineCache() = default;
        OutlineCache(const OutlineCache&) {}
        OutlineCache& operator=(const OutlineCache&) { return *this = OutlineCache(); }
        OutlineCache(OutlineCache&&) = default;
        OutlineCache& operator=(OutlineCache&&) = default;
    };
    // Numbers the series' contents: points are only ever added to a series between two renewals,
    // and no two series, copies included, share a number.
    class Generation {
      public:
        Generation() : m_value(next()) {}
        Generation(const Generation&) : m_value(next()) {}
        Generation& operator=(const Generation&) { return renew(); }
        Generation(Generation&& from) noexcept : m_value(from.m_value) { from.renew(); }
        Generation& operator=(Generation&& from) noexcept {
            m_value = from.m_value;
            from.renew();
            return *this;
        }
        Generation& renew() {
            m_value = next();
            return *this;
        }
        std::uint64_t value() const { return m_value; }

      private:
        static std::uint64_t next();
        std::uint64_t m_value;
    };
    // What sameTimes found last: the series compared with, by address and contents, and how far.
    struct SameTimes {
        const CUltraGraphDataArray* other = nullptr;
        std::uint64_t otherGeneration = 0, generation = 0;
        std::size_t checked = 0;
        bool equal = false;
    };

    std::uint32_t m_color;
    int m_visible;
    std::vector<CUltraGraphData> m_points;
    mutable CValuePyramid m_pyramid;
    mutable CBlockRanges m_blocks;
    mutable CTimeGroups m_groups;
    mutable OutlineCache m_outline;
    Generation m_generation;
    mutable SameTimes m_sameTimes;
    bool m_timeOrdered = true;
    bool m_finite = true;
    mutable CValuePyramid::Range m_range{0.0, 0.0};
    mutable bool m_rangeKnown = false;
};
