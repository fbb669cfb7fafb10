#include "chart/ui/graph_column_walk.h"
#include "chart/ui/graph_line_pixels.h"
#include "chart/ui/graph_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

void CSeriesPath::clear() {
    line.clear();
    markers.clear();
    segments.clear();
    spans.clear();
    columnRuns.clear();
    columnsLeft = 0;
}

namespace {

using namespace ChartColumns;
using namespace ChartLinePixels;

// Everything a pixel column of a series needs to be drawn exactly: with thin pens the column's
// pixels are its vertical span plus the lines into its first and out of its last point; wide pens
// also need the first move after entering and the last move before leaving, which set the joins,
// and a return to the top or bottom row when the column was entered on it.
class ColumnReducer {
  public:
    ColumnReducer(bool keepJoins, bool withMarkers, CSeriesPath* out)
        : m_keepJoins(keepJoins), m_withMarkers(withMarkers), m_out(out) {}

    void add(int x, int y) {
        if (m_count == 0 || x != m_x) {
            flush();
            start(x, y);
            return;
        }
        const int idx = m_count++;
        if (m_second.idx < 0 && y != m_first.y)
            m_second = {idx, y};
        // A column entered on its top or bottom row may come back to that row, turning a wide pen
        // round on the column's vertical, which paints pixels the join from the link does not.
        if (y < m_min.y)
            m_min = {idx, y}, m_minTurn = {};
        else if (y == m_min.y && m_min.idx == 0 && m_minTurn.idx < 0 && y != m_last.y)
            m_minTurn = {idx, y};
        if (y > m_max.y)
            m_max = {idx, y}, m_maxTurn = {};
        else if (y == m_max.y && m_max.idx == 0 && m_maxTurn.idx < 0 && y != m_last.y)
            m_maxTurn = {idx, y};
        if (y != m_last.y)
            m_beforeLast = m_last;
        m_last = {idx, y};
        if (m_withMarkers)
            m_rows.push_back(y);
    }

    void flush() {
        if (m_count == 0)
            return;
        std::array<Mark, 8> marks{m_first,  m_min,        m_max,     m_last,
                                  m_second, m_beforeLast, m_minTurn, m_maxTurn};
        const std::size_t used = m_keepJoins ? marks.size() : 4;
        std::sort(marks.begin(), marks.begin() + used,
                  [](const Mark& a, const Mark& b) { return a.idx < b.idx; });
        int lastIdx = -1;
        for (std::size_t i = 0; i < used; ++i) {
            if (marks[i].idx < 0 || marks[i].idx == lastIdx)
                continue;
            lastIdx = marks[i].idx;
            const QPoint p(m_x, marks[i].y);
            if (m_out->line.empty() || m_out->line.back() != p)
                m_out->line.push_back(p);
        }
        if (m_withMarkers) {
            std::sort(m_rows.begin(), m_rows.end());
            m_rows.erase(std::unique(m_rows.begin(), m_rows.end()), m_rows.end());
            for (int y : m_rows)
                m_out->markers.emplace_back(m_x, y);
        }
        m_count = 0;
    }

  private:
    struct Mark {
        int idx = -1;
        int y = 0;
    };

    void start(int x, int y) {
        m_x = x;
        m_count = 1;
        m_first = m_min = m_max = m_last = {0, y};
        m_second = m_beforeLast = m_minTurn = m_maxTurn = {};
        m_rows.clear();
        if (m_withMarkers)
            m_rows.push_back(y);
    }

    const bool m_keepJoins;
    const bool m_withMarkers;
    CSeriesPath* m_out;
    int m_x = 0;
    int m_count = 0;
    Mark m_first, m_second, m_min, m_max, m_beforeLast, m_last;
    Mark m_minTurn, m_maxTurn; // a later run on the first point's row, when that is the top or bottom
    std::vector<int> m_rows;
};

// Thin pens: each column shows the rows its points cover, joined to its neighbours by the lines
// from the last point of one to the first of the next. ends(column) gives the values of a column's
// first and last point.
template <class Walk, class Ends>
void reduceThinColumns(const CUltraGraphView& view, Walk& walk, Ends ends, bool foldSteps, CSeriesPath* out) {
    const CUltraGraphView::ValueScale scale = view.valueScale();
    std::optional<QPoint> previous; // the last point of the column before
    ColumnFolder folder(out);
    const auto draw = [&](const WalkColumn& c) {
        const auto [firstValue, lastValue] = ends(c);
        const int firstY = scale.toY(firstValue);
        const int lastY = scale.toY(lastValue);
        if (foldSteps) {
            folder.column(c.x, c.rows.top, c.rows.bottom, firstY, lastY);
            return;
        }
        if (previous)
            out->segments.emplace_back(*previous, QPoint(c.x, firstY));
        if (c.rows.top != c.rows.bottom)
            out->spans.push_back(CSeriesPath::columnRect(c.x, c.rows.top, c.rows.bottom));
        else if (!previous)
            out->line.assign(1, QPoint(c.x, firstY)); // a single pixel so far
        previous = QPoint(c.x, lastY);
    };
    WalkColumn c;
    while (walk.next(&c))
        draw(c);
    folder.flush();
}

void reduceThinColumns(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
                       std::size_t end, bool foldSteps, CSeriesPath* out) {
    const std::vector<CUltraGraphData>& pts = series.points();
    ColumnWalk walk(view, series, begin, end, true);
    reduceThinColumns(
        view, walk,
        [&pts](const WalkColumn& c) { return std::pair(pts[c.first].value, pts[c.end - 1].value); },
        foldSteps, out);
}

// The outline's columns are runs of groups [first, end): their first and last points are those of
// the series at the groups' starts.
void reduceThinColumns(const CUltraGraphView& view, const CUltraGraphDataArray& series,
                       const CSeriesOutline& outline, std::size_t begin, std::size_t end, bool foldSteps,
                       CSeriesPath* out) {
    const std::vector<CUltraGraphData>& pts = series.points();
    const CTimeGroups& groups = series.timeGroups();
    const std::size_t count = outline.groups().size();
    ColumnWalk walk(view, outline, begin, end);
    reduceThinColumns(
        view, walk,
        [&](const WalkColumn& c) {
            const std::size_t last = (c.end < count ? groups.start(c.end) : pts.size()) - 1;
            return std::pair(pts[groups.start(c.first)].value, pts[last].value);
        },
        foldSteps, out);
}

// Index range [first, last) of the items whose x can fall inside the plot, items in time order.
template <class Items>
std::pair<std::size_t, std::size_t> orderedVisibleRange(const CUltraGraphView& view, const Items& items) {
    using Item = typename Items::value_type;
    // x grows with time, so the items inside the plot are one run found by two binary searches.
    const auto first = std::partition_point(
        items.begin(), items.end(), [&](const Item& p) { return view.timeToX(p.time) < view.plotLeft(); });
    const auto last = std::partition_point(
        first, items.end(), [&](const Item& p) { return view.timeToX(p.time) <= view.plotRight(); });
    return {std::size_t(first - items.begin()), std::size_t(last - items.begin())};
}

// Wide pens: each column as its first, lowest, highest and last point, the first move after
// entering it and the last before leaving, which set how the pen joins the columns, and a return to
// the top or bottom row it was entered on.
void reduceWideColumns(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
                       std::size_t end, CSeriesPath* out) {
    struct Mark {
        std::size_t idx;
        int y;
    };
    const std::vector<CUltraGraphData>& pts = series.points();
    const CValuePyramid& pyramid = series.pyramid();
    ColumnWalk walk(view, series, begin, end, false);
    const CUltraGraphView::ValueScale& scale = walk.scale();
    WalkColumn c;
    while (walk.next(&c)) {
        const std::size_t i = c.first, j = c.end;
        const CValuePyramid::Range range = columnRange(pts, pyramid, i, j);
        std::array<Mark, 8> marks{};
        std::size_t used = 0;
        const int top = scale.toY(range.high), bottom = scale.toY(range.low);
        marks[used++] = {i, scale.toY(pts[i].value)};
        marks[used++] = {pyramid.first(pts, i, j, [&](double, double high) { return high == range.high; }),
                         top};
        marks[used++] = {pyramid.first(pts, i, j, [&](double low, double) { return low == range.low; }),
                         bottom};
        marks[used++] = {j - 1, scale.toY(pts[j - 1].value)};
        if (j - i > 2) {
            // y falls as the value rises, so a run stays on one pixel row exactly when both its
            // extremes do.
            auto offRow = [&](int row) {
                return [&scale, row](double low, double high) {
                    return scale.toY(low) != row || scale.toY(high) != row;
                };
            };
            const std::size_t leaving = pyramid.first(pts, i + 1, j, offRow(marks[0].y));
            if (leaving < j)
                marks[used++] = {leaving, scale.toY(pts[leaving].value)};
            if (const std::size_t k = pyramid.last(pts, i, j - 1, offRow(marks[3].y)); k < j - 1)
                marks[used++] = {k, scale.toY(pts[k].value)};
            // A column entered on its top or bottom row may come back to that row later, turning the
            // pen round on the column's vertical: a wide pen's round turn covers pixels beside the
            // row that the join from the link into the column leaves out.
            if (marks[0].y == top && leaving < j) {
                const std::size_t k = pyramid.first(
                    pts, leaving, j, [&](double, double high) { return scale.toY(high) == top; });
                if (k < j)
                    marks[used++] = {k, top};
            }
            if (marks[0].y == bottom && leaving < j) {
                const std::size_t k = pyramid.first(
                    pts, leaving, j, [&](double low, double) { return scale.toY(low) == bottom; });
                if (k < j)
                    marks[used++] = {k, bottom};
            }
        }
        std::sort(marks.begin(), marks.begin() + used,
                  [](const Mark& a, const Mark& b) { return a.idx < b.idx; });
        for (std::size_t m = 0; m < used; ++m) {
            const QPoint p(c.x, marks[m].y);
            if (out->line.empty() || out->line.back() != p)
                out->line.push_back(p);
        }
    }
}

} // namespace

std::pair<std::size_t, std::size_t> CUltraGraphRenderer::visibleRange(const CUltraGraphView& view,
                                                                      const CUltraGraphDataArray& series) {
    if (!series.timeOrdered() || !view.canPlacePoints())
        return {0, series.points().size()};
    return orderedVisibleRange(view, series.points());
}

void CUltraGraphRenderer::buildPath(const CUltraGraphView& view, const CUltraGraphDataArray& series,
                                    const PathOptions& options, SeriesPath& path) {
    const Mode mode = options.mode;
    const bool keepJoins = options.keepJoins, withMarkers = options.withMarkers;
    SeriesPath* const out = &path;
    out->clear();
    if (!view.canPlacePoints())
        return;
    if (mode == Mode::Reduced && series.timeOrdered() && series.finite() && !withMarkers) {
        // Thin pens walk a series of busy times through its outline, which paints the same pixels.
        if (const CSeriesOutline* outline = keepJoins ? nullptr : series.outline()) {
            const auto [begin, end] = orderedVisibleRange(view, outline->groups());
            reduceThinColumns(view, series, *outline, begin, end, options.foldSteps, out);
            return;
        }
        const auto [begin, end] = visibleRange(view, series);
        if (keepJoins)
            reduceWideColumns(view, series, begin, end, out);
        else
            reduceThinColumns(view, series, begin, end, options.foldSteps, out);
        return;
    }
    const auto [begin, end] = visibleRange(view, series);
    const auto& pts = series.points();
    const int left = view.plotLeft();
    const int right = view.plotRight();
    if (mode == Mode::EveryPoint) {
        for (std::size_t i = begin; i < end; ++i) {
            const int x = view.timeToX(pts[i].time);
            if (x < left || x > right || !std::isfinite(pts[i].value))
                continue;
            out->line.emplace_back(x, view.valueToY(pts[i].value));
        }
        if (withMarkers)
            out->markers = out->line;
        return;
    }
    ColumnReducer reducer(keepJoins, withMarkers, out);
    for (std::size_t i = begin; i < end; ++i) {
        const int x = view.timeToX(pts[i].time);
        if (x < left || x > right || !std::isfinite(pts[i].value))
            continue;
        reducer.add(x, view.valueToY(pts[i].value));
    }
    reducer.flush();
}
