#include "chart/ui/graph_render.h"

#include "chart/ui/graph_path_jobs.h"
#include "core/colorref.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QFont labelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

// The pixels the one-pixel line drawer paints for a line from (x, y) to (x + span, y + rise): a run
// of rows in each of its span + 1 columns, found by drawing such lines once and looking at them. Qt
// draws every line of a drawLines() call on its own, and a shift by whole pixels shifts its pixels,
// so the runs hold wherever the line lies; a line that paints anything else is left to the drawer.
class StepPixels {
  public:
    // Rows relative to the line's start; empty when low > high. The empty run lies far outside any
    // picture, so that it stays empty when moved to where a line starts.
    struct Run {
        static constexpr int kFar = 1 << 29;
        int low = kFar, high = -kFar;
        bool empty() const { return low > high; }
        Run movedBy(int rows) const { return {low + rows, high + rows}; }
    };
    // Lines over more columns than this (long gaps in a series) are left to the drawer.
    static constexpr int kMaxSpan = 32;

    static StepPixels& forThisThread() {
        thread_local StepPixels table;
        return table;
    }
    // The runs of the line's columns from left to right; nothing when it cannot be told as runs.
    // Inlined: it is asked once a column.
    [[gnu::always_inline]] const Run* find(int span, int rise) {
        if (span < 1 || span > kMaxSpan)
            return nullptr;
        Lines& lines = m_lines[std::size_t(span - 1)];
        const std::size_t line = std::size_t(std::abs(rise)) * 2 + (rise < 0);
        if (line >= lines.state.size() || lines.state[line] == kUnmeasured) {
            if (line >= 2 * kMaxRise)
                return nullptr;
            measureBlock(span, line / (2 * kBlock));
        }
        return lines.state[line] == kRuns ? &lines.runs[line * std::size_t(span + 1)] : nullptr;
    }

  private:
    static constexpr std::size_t kBlock = 64;
    static constexpr std::size_t kMaxRise = 1 << 13;

    // The lines of one span measured so far, by rise: line 2 × |rise| + (rise < 0).
    enum State : char { kUnmeasured, kRuns, kLeftToDrawer };
    struct Lines {
        std::vector<Run> runs; // span + 1 a line
        std::vector<State> state;
    };

    // Measures the lines of rises ±first .. ±(first + kBlock - 1), first = block × kBlock, drawn side
    // by side in one picture, each three columns from the next, so that a line painting outside its
    // columns shows.
    [[gnu::noinline]] void measureBlock(int span, std::size_t block) {
        Lines& lines = m_lines[std::size_t(span - 1)];
        const std::size_t perLine = std::size_t(span + 1), firstLine = block * 2 * kBlock;
        if (lines.state.size() < firstLine + 2 * kBlock) {
            lines.state.resize(firstLine + 2 * kBlock, kUnmeasured);
            lines.runs.resize(lines.state.size() * perLine);
        }
        const int first = int(block * kBlock);
        const int rows = first + int(kBlock);
        const int pitch = span + 3;
        QImage image(pitch * 2 * int(kBlock), 2 * rows + 1, QImage::Format_Grayscale8);
        image.fill(0);
        auto column = [pitch](int k) { return pitch * k + 1; };
        // Line firstLine + k.
        auto rise = [first](int k) { return (k % 2 ? -1 : 1) * (first + k / 2); };
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            std::vector<QLine> drawn;
            for (int k = 0; k < 2 * int(kBlock); ++k)
                drawn.emplace_back(column(k), rows, column(k) + span, rows + rise(k));
            painter.drawLines(drawn.data(), int(drawn.size()));
        }
        // Each column's painted rows, read row by row: its first and last, and whether a gap lies
        // between them.
        struct Column {
            int low = 0, high = -1;
            bool split = false;
        };
        std::vector<Column> columns(std::size_t(image.width()));
        for (int y = 0; y < image.height(); ++y) {
            const uchar* pixels = image.constScanLine(y);
            for (std::size_t x = 0; x < columns.size(); ++x) {
                if (pixels[x] == 0)
                    continue;
                Column& c = columns[x];
                if (c.high < c.low)
                    c.low = y;
                else if (c.high != y - 1)
                    c.split = true;
                c.high = y;
            }
        }
        for (int k = 0; k < 2 * int(kBlock); ++k) {
            const std::size_t line = firstLine + std::size_t(k);
            const Column& before = columns[std::size_t(column(k) - 1)];
            const Column& after = columns[std::size_t(column(k) + span + 1)];
            bool known = before.high < before.low && after.high < after.low;
            for (int c = 0; known && c <= span; ++c) {
                const Column& painted = columns[std::size_t(column(k) + c)];
                if (painted.high >= painted.low)
                    lines.runs[line * perLine + std::size_t(c)] = {painted.low - rows, painted.high - rows};
                known = !painted.split;
            }
            lines.state[line] = known ? kRuns : kLeftToDrawer;
        }
    }

    std::array<Lines, kMaxSpan> m_lines;
};

// Thin pens: a column's pixels as few one-pixel-wide rectangles. They are its vertical span plus
// the parts of the links into and out of it, taken in as the line drawer paints them; a link over
// columns without points paints those as rectangles of their own. Links over long gaps stay lines.
class ColumnFolder {
    using Run = StepPixels::Run;

  public:
    explicit ColumnFolder(CUltraGraphRenderer::SeriesPath* out) : m_out(out) {}

    // The next column: its span, the row of its first point and of its last.
    [[gnu::always_inline]] void column(int x, int top, int bottom, int firstY, int lastY) {
        if (m_open) {
            const int span = x - m_x;
            const Run* link = m_steps.find(span, firstY - m_lastY);
            if (link)
                m_leaving = link[0].movedBy(m_lastY);
            else
                m_out->segments.emplace_back(m_x, m_lastY, x, firstY);
            flush();
            if (link) {
                for (int c = 1; c < span; ++c)
                    if (!link[c].empty())
                        put(m_x + c, link[c].movedBy(m_lastY));
                m_entering = link[span].movedBy(m_lastY);
            }
        } else if (top == bottom) {
            m_out->line.assign(1, QPoint(x, firstY)); // a single pixel so far
        }
        m_open = true;
        m_x = x;
        m_lastY = lastY;
        m_own = top != bottom ? Run{top, bottom} : Run{};
    }

    // The column's pixels: the end of the link into it, its own span and the start of the link out
    // of it, each of them possibly empty.
    [[gnu::always_inline]] void flush() {
        const Run in = m_entering, own = m_own, out = m_leaving;
        m_entering = m_own = m_leaving = Run{};
        const int low = std::min(std::min(in.low, own.low), out.low);
        const int high = std::max(std::max(in.high, own.high), out.high);
        if (low > high)
            return;
        // Mostly the runs touch one another, through the column's own span where it has one: one
        // rectangle. Told without branches, as which runs are empty changes from column to column.
        const auto touch = [](const Run& p, const Run& q) {
            return (p.low <= q.high + 1) & (q.low <= p.high + 1);
        };
        const bool joined = own.empty() ? in.empty() | out.empty() | touch(in, out)
                                        : (in.empty() | touch(in, own)) & (out.empty() | touch(out, own));
        if (joined) {
            put(m_x, {low, high});
            return;
        }
        std::array<Run, 3> runs{in, own, out}; // in order of their upper rows, the empty ones last
        std::sort(runs.begin(), runs.end(), [](const Run& p, const Run& q) { return p.low < q.low; });
        Run run = runs[0];
        for (std::size_t i = 1; i < runs.size() && !runs[i].empty(); ++i) {
            if (runs[i].low <= run.high + 1) {
                run.high = std::max(run.high, runs[i].high);
                continue;
            }
            put(m_x, run);
            run = runs[i];
        }
        put(m_x, run);
    }

  private:
    // Runs come in order of their columns: a column's first goes into the column runs, the columns
    // passed over getting empty ones.
    [[gnu::always_inline]] void put(int x, const Run& run) {
        using ColumnRun = CUltraGraphRenderer::SeriesPath::ColumnRun;
        std::vector<ColumnRun>& runs = m_out->columnRuns;
        if (runs.empty())
            m_out->columnsLeft = x;
        const std::size_t slot = std::size_t(x - m_out->columnsLeft);
        const bool fits = x >= m_out->columnsLeft && run.low >= std::numeric_limits<std::int16_t>::min() &&
                          run.high <= std::numeric_limits<std::int16_t>::max();
        if (fits && slot >= runs.size()) {
            runs.resize(slot); // empty runs for the columns in between, mostly none
            runs.push_back({std::int16_t(run.low), std::int16_t(run.high)});
        } else if (fits && runs[slot].empty()) {
            runs[slot] = {std::int16_t(run.low), std::int16_t(run.high)};
        } else {
            m_out->spans.push_back(CUltraGraphRenderer::SeriesPath::columnRect(x, run.low, run.high));
        }
    }

    StepPixels& m_steps = StepPixels::forThisThread();
    CUltraGraphRenderer::SeriesPath* m_out;
    bool m_open = false;
    int m_x = 0;
    int m_lastY = 0;
    Run m_entering, m_own, m_leaving;
};

// Everything a pixel column of a series needs to be drawn exactly: with thin pens the column's
// pixels are its vertical span plus the lines into its first and out of its last point; wide pens
// also need the first move after entering and the last move before leaving, which set the joins.
class ColumnReducer {
  public:
    ColumnReducer(bool keepJoins, bool withMarkers, CUltraGraphRenderer::SeriesPath* out)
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
        if (y < m_min.y)
            m_min = {idx, y};
        if (y > m_max.y)
            m_max = {idx, y};
        if (y != m_last.y)
            m_beforeLast = m_last;
        m_last = {idx, y};
        if (m_withMarkers)
            m_rows.push_back(y);
    }

    void flush() {
        if (m_count == 0)
            return;
        std::array<Mark, 6> marks{m_first, m_min, m_max, m_last, m_second, m_beforeLast};
        const std::size_t used = m_keepJoins ? 6 : 4;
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
        m_second = m_beforeLast = {};
        m_rows.clear();
        if (m_withMarkers)
            m_rows.push_back(y);
    }

    const bool m_keepJoins;
    const bool m_withMarkers;
    CUltraGraphRenderer::SeriesPath* m_out;
    int m_x = 0;
    int m_count = 0;
    Mark m_first, m_second, m_min, m_max, m_beforeLast, m_last;
    std::vector<int> m_rows;
};

// The end times of the plot's columns for one view (CUltraGraphView::columnEndTime), worked out once
// and shared by every series drawn in that view.
class ColumnEnds {
  public:
    static const ColumnEnds& of(const CUltraGraphView& view) {
        thread_local ColumnEnds cached;
        const Key key{view.leftTime(), view.timeUnitsPerTick(), view.pixelsPerTimeTick(), view.plotLeft(),
                      view.plotRight()};
        if (!(cached.m_key == key)) {
            cached.m_key = key;
            cached.m_first = view.plotLeft() - 1;
            cached.m_ends.resize(std::size_t(view.plotRight() - cached.m_first + 1));
            for (int x = cached.m_first; x <= view.plotRight(); ++x)
                cached.m_ends[std::size_t(x - cached.m_first)] = view.columnEndTime(x);
        }
        return cached;
    }
    // x from plotLeft() - 1 (the end of everything left of the plot) to plotRight().
    double end(int x) const { return m_ends[std::size_t(x - m_first)]; }

  private:
    struct Key {
        double left = 0.0, timePerTick = 0.0, pixelsPerTick = 0.0;
        int plotLeft = 0, plotRight = -1;
        bool operator==(const Key&) const = default;
    };
    Key m_key;
    int m_first = 0;
    std::vector<double> m_ends;
};

// First index in [from, end] of a point (or group of points) after time `last`, end when none is;
// the ones before `from` are not. timeAt(k) is the time of the k-th. The search starts at `guess`, where the
// column would end if it held as many points as the ones before, and gallops outwards from there.
template <class TimeAt>
std::size_t firstAfter(TimeAt timeAt, std::size_t from, std::size_t end, double last, std::size_t guess) {
    const auto before = [&](std::size_t k) { return timeAt(k) <= last; };
    guess = std::clamp(guess, from, end);
    // A short walk from the guess first: it is a few points off at most on evenly spaced rows, and
    // on rows that share their times in groups (two loggers on one file). The walk reads neighbours
    // and mispredicts only where it stops.
    constexpr std::size_t kWalk = 16;
    if (guess < end && before(guess)) {
        const std::size_t stop = std::min(end, guess + kWalk);
        for (std::size_t k = guess + 1; k < stop; ++k)
            if (!before(k))
                return k;
        from = guess = stop;
    } else {
        const std::size_t stop = guess - std::min(guess - from, kWalk);
        for (std::size_t k = guess; k > stop; --k)
            if (before(k - 1))
                return k;
        end = guess = stop;
    }
    std::size_t lo = from, hi = end; // the answer lies in [lo, hi]
    if (guess < end && before(guess)) {
        lo = guess + 1;
        for (std::size_t step = 1; lo < hi; step *= 2) { // upwards
            const std::size_t probe = std::min(hi, lo + step) - 1;
            if (!before(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    } else {
        hi = guess;
        for (std::size_t step = 1; lo < hi; step *= 2) { // downwards
            const std::size_t probe = hi - std::min(step, hi - lo);
            if (before(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Lowest and highest value of points [begin, end): a few points are quicker to look at one by one
// than through the pyramid.
constexpr std::size_t kLookAtEach = 16;

CValuePyramid::Range columnRange(const std::vector<CUltraGraphData>& pts, const CValuePyramid& pyramid,
                                 std::size_t begin, std::size_t end) {
    if (end - begin > kLookAtEach)
        return pyramid.range(pts, begin, end);
    CValuePyramid::Range r{pts[begin].value, pts[begin].value};
    for (std::size_t k = begin + 1; k < end; ++k) {
        r.low = std::min(r.low, pts[k].value);
        r.high = std::max(r.high, pts[k].value);
    }
    return r;
}

// The pixel rows covered by points [begin, end), from the top one down.
struct Rows {
    int top, bottom;
};
// Inlined into the column loops, as are the walk's steps below: called once a column, and kept out
// of line the compiler reloads the loop's state from memory around every call.
[[gnu::always_inline]] inline Rows columnRows(const std::vector<CUltraGraphData>& pts,
                                              const CValuePyramid& pyramid, const CBlockRanges& blocks,
                                              const CUltraGraphView::ValueScale& scale, std::size_t begin,
                                              std::size_t end) {
    const CValuePyramid::Range r = end - begin <= kLookAtEach ? columnRange(pts, pyramid, begin, end)
                                                              : blocks.range(pts, pyramid, begin, end);
    // y falls as the value rises.
    return {scale.toY(r.high), scale.toY(r.low)};
}

// A series in time order, column by column: each step gives a column's x and its points
// [first, end). Where columns hold few points, a column is read in one pass that finds its end and
// the rows its values cover together; longer ones are found by a search and their rows come from
// the series' value pyramid and its block ranges, so that a column costs a few steps whatever the
// number of its points. The rows come with each column only when asked for at the start.
class ColumnWalk {
  public:
    struct Column {
        int x;
        std::size_t first, end;
        Rows rows{0, 0}; // only when asked for
    };

    ColumnWalk(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
               std::size_t end, bool withRows)
        : m_view(view), m_pts(series.points()), m_pyramid(series.pyramid()),
          m_blocks(withRows ? &series.blockRanges() : nullptr), m_ends(ColumnEnds::of(view)),
          m_scale(view.valueScale()), m_right(view.plotRight()), m_x(view.plotLeft() - 1), m_i(begin),
          m_end(end), m_groups(series.timeGroups()), m_grouped(m_groups.worthIt()),
          m_groupEnd(m_grouped ? m_groups.before(end) : 0),
          m_onePass((end - begin) / std::size_t(std::max(1, m_right - m_x)) <= kLookAtEach) {}

    const CUltraGraphView::ValueScale& scale() const { return m_scale; }

    [[gnu::always_inline]] bool next(Column* column) {
        if (m_i >= m_end)
            return false;
        const bool withRows = m_blocks != nullptr;
        const std::size_t i = m_i;
        // Point i lies right of column x; on dense series, in the very next one.
        m_x = m_x < m_right && m_pts[i].time <= m_ends.end(m_x + 1) ? m_x + 1 : m_view.timeToX(m_pts[i].time);
        const double last = m_ends.end(m_x);
        std::size_t j = i + 1;
        bool haveRows = false;
        if (withRows && m_onePass) {
            double low = m_pts[i].value, high = low;
            const std::size_t stop = std::min(m_end, i + 2 * kLookAtEach);
            for (; j < stop && m_pts[j].time <= last; ++j) {
                low = std::min(low, m_pts[j].value);
                high = std::max(high, m_pts[j].value);
            }
            if (j < stop || j == m_end) {
                column->rows = {m_scale.toY(high), m_scale.toY(low)};
                haveRows = true;
            }
        }
        if (!haveRows && m_grouped) {
            // The column ends where a group begins: the search goes over the groups.
            if (m_groupAt != i)
                m_group = m_groups.before(i + 1) - 1;
            const std::size_t g = firstAfter([this](std::size_t k) { return m_pts[m_groups.start(k)].time; },
                                             m_group + 1, m_groupEnd, last, m_group + m_groupsPerColumn);
            m_groupsPerColumn = runningMean(m_groupsPerColumn, g - m_group);
            // The searches ahead read the group starts as well as the points: both are asked for
            // early, the point where the column four on would begin beside the one below.
            m_groups.prefetch(g + 3 * m_groupsPerColumn);
            if (const std::size_t later = g + 4 * m_groupsPerColumn; later < m_groupEnd)
                __builtin_prefetch(&m_pts[m_groups.start(later)]);
            j = g < m_groupEnd ? m_groups.start(g) : m_end;
            m_group = g;
            m_groupAt = j;
        } else if (!haveRows) {
            j = firstAfter([this](std::size_t k) { return m_pts[k].time; }, j, m_end, last, i + m_perColumn);
        }
        m_perColumn = runningMean(m_perColumn, j - i);
        // Columns lie far apart in memory when they hold many points; asking for the next ones early
        // hides most of the wait for them.
        if (const std::size_t ahead = j + 3 * m_perColumn; m_perColumn > kLookAtEach && ahead < m_end) {
            __builtin_prefetch(&m_pts[ahead]);
            m_pyramid.prefetch(ahead);
        }
        if (withRows && !haveRows)
            column->rows = columnRows(m_pts, m_pyramid, *m_blocks, m_scale, i, j);
        column->x = m_x;
        column->first = i;
        column->end = j;
        m_i = j;
        return true;
    }

  private:
    // A mean over the last few columns, so that columns whose counts alternate guess between them.
    static std::size_t runningMean(std::size_t mean, std::size_t count) { return (3 * mean + count + 2) / 4; }

    const CUltraGraphView& m_view;
    const std::vector<CUltraGraphData>& m_pts;
    const CValuePyramid& m_pyramid;
    const CBlockRanges* const m_blocks; // when the rows are asked for
    const ColumnEnds& m_ends;
    const CUltraGraphView::ValueScale m_scale;
    const int m_right;
    int m_x;
    std::size_t m_i;
    const std::size_t m_end;
    std::size_t m_perColumn = 1; // points in the columns before, a running mean
    // Points that share their times in groups: the groups, the one the next column starts with
    // (when m_groupAt is that column's first point) and the groups per column, a running mean.
    const CTimeGroups& m_groups;
    const bool m_grouped;
    const std::size_t m_groupEnd;
    std::size_t m_group = 0, m_groupAt = std::size_t(-1);
    std::size_t m_groupsPerColumn = 1;
    // Whether columns are read in one pass, decided once for the view from the points per column on
    // average: where columns hold about as many as kLookAtEach, switching from one way to the other
    // between neighbouring columns costs more than either. A column too long for the pass is still
    // found by the search.
    const bool m_onePass;
};

// The columns of a series with the same times fit this walk when they cover the same points.
bool fits(const CUltraGraphRenderer::WalkedColumns* given, std::size_t points, std::size_t begin,
          std::size_t end) {
    if (!given || !given->valid || given->walkedPoints != points)
        return false;
    return given->columns.empty() ? begin == end : given->first == begin && given->columns.back().end == end;
}

// Thin pens: each column shows the rows its points cover, joined to its neighbours by the lines
// from the last point of one to the first of the next. The columns are this walk's own, or those
// `given` by a series with the same times, which `walked` receives for the series after this one.
void reduceThinColumns(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
                       std::size_t end, bool foldSteps, CUltraGraphRenderer::SeriesPath* out,
                       const CUltraGraphRenderer::WalkedColumns* given,
                       CUltraGraphRenderer::WalkedColumns* walked) {
    const std::vector<CUltraGraphData>& pts = series.points();
    const CUltraGraphView::ValueScale scale = view.valueScale();
    std::optional<QPoint> previous; // the last point of the column before
    ColumnFolder folder(out);
    const auto draw = [&](const ColumnWalk::Column& c) {
        const int firstY = scale.toY(pts[c.first].value);
        const int lastY = scale.toY(pts[c.end - 1].value);
        if (foldSteps) {
            folder.column(c.x, c.rows.top, c.rows.bottom, firstY, lastY);
            return;
        }
        if (previous)
            out->segments.emplace_back(*previous, QPoint(c.x, firstY));
        if (c.rows.top != c.rows.bottom)
            out->spans.push_back(CUltraGraphRenderer::SeriesPath::columnRect(c.x, c.rows.top, c.rows.bottom));
        else if (!previous)
            out->line.assign(1, QPoint(c.x, firstY)); // a single pixel so far
        previous = QPoint(c.x, lastY);
    };
    if (fits(given, pts.size(), begin, end)) {
        // Only the rows are this series' own.
        const CValuePyramid& pyramid = series.pyramid();
        const CBlockRanges& blocks = series.blockRanges();
        std::size_t first = given->first;
        for (const CUltraGraphRenderer::WalkedColumns::Column& g : given->columns) {
            draw({g.x, first, g.end, columnRows(pts, pyramid, blocks, scale, first, g.end)});
            first = g.end;
        }
    } else {
        ColumnWalk walk(view, series, begin, end, true);
        ColumnWalk::Column c;
        // The columns' ends are kept in 32 bits.
        if (pts.size() > std::numeric_limits<std::uint32_t>::max())
            walked = nullptr;
        if (walked) {
            walked->columns.clear();
            walked->first = begin;
        }
        while (walk.next(&c)) {
            if (walked)
                walked->columns.push_back({c.x, std::uint32_t(c.end)});
            draw(c);
        }
        if (walked) {
            walked->walkedPoints = pts.size();
            walked->valid = true;
        }
    }
    folder.flush();
}

// Wide pens: each column as its first, lowest, highest and last point, and the first move after
// entering it and the last before leaving, which set how the pen joins the columns.
void reduceWideColumns(const CUltraGraphView& view, const CUltraGraphDataArray& series, std::size_t begin,
                       std::size_t end, CUltraGraphRenderer::SeriesPath* out) {
    struct Mark {
        std::size_t idx;
        int y;
    };
    const std::vector<CUltraGraphData>& pts = series.points();
    const CValuePyramid& pyramid = series.pyramid();
    ColumnWalk walk(view, series, begin, end, false);
    const CUltraGraphView::ValueScale& scale = walk.scale();
    ColumnWalk::Column c;
    while (walk.next(&c)) {
        const std::size_t i = c.first, j = c.end;
        const CValuePyramid::Range range = columnRange(pts, pyramid, i, j);
        std::array<Mark, 6> marks{};
        std::size_t used = 0;
        marks[used++] = {i, scale.toY(pts[i].value)};
        marks[used++] = {pyramid.first(pts, i, j, [&](double, double high) { return high == range.high; }),
                         scale.toY(range.high)};
        marks[used++] = {pyramid.first(pts, i, j, [&](double low, double) { return low == range.low; }),
                         scale.toY(range.low)};
        marks[used++] = {j - 1, scale.toY(pts[j - 1].value)};
        if (j - i > 2) {
            // y falls as the value rises, so a run stays on one pixel row exactly when both its
            // extremes do.
            auto offRow = [&](int row) {
                return [&scale, row](double low, double high) {
                    return scale.toY(low) != row || scale.toY(high) != row;
                };
            };
            if (const std::size_t k = pyramid.first(pts, i + 1, j, offRow(marks[0].y)); k < j)
                marks[used++] = {k, scale.toY(pts[k].value)};
            if (const std::size_t k = pyramid.last(pts, i, j - 1, offRow(marks[3].y)); k < j - 1)
                marks[used++] = {k, scale.toY(pts[k].value)};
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

// Thin pens paint a column as a rectangle one pixel wide and a few rows high, a thousand or more
// of them a series. Where the painter paints plain pixels into an image, they are written there
// directly: a store a pixel instead of a pass through the rasteriser for every rectangle. The
// pixels are those the painter would fill; false leaves the drawing to it.
bool fillInImage(QPainter& painter, const CUltraGraphRenderer::SeriesPath& path, const QColor& colour) {
    QPaintDevice* device = painter.device();
    QPaintEngine* engine = painter.paintEngine();
    if (!device || device->devType() != QInternal::Image || !engine ||
        engine->type() != QPaintEngine::Raster || engine->paintDevice() != device)
        return false;
    QImage* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (!painter.deviceTransform().isIdentity() || painter.hasClipping() || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || colour.alpha() != 255 ||
        !image->isDetached()) // a shared image would be copied by bits(), away from the painter
        return false;
    const QRgb pixel = colour.rgba();
    uchar* const bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    const QRect bounds = image->rect();
    for (const QRect& r : path.spans) {
        const QRect inside = r & bounds;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            QRgb* const line = reinterpret_cast<QRgb*>(bits + y * stride);
            for (int x = inside.left(); x <= inside.right(); ++x)
                line[x] = pixel;
        }
    }
    // The column runs: only those inside the picture, each a pixel a row.
    const int firstSlot = std::max(0, -path.columnsLeft);
    const int endSlot = std::min(int(path.columnRuns.size()), bounds.width() - path.columnsLeft);
    for (int i = firstSlot; i < endSlot; ++i) {
        const CUltraGraphRenderer::SeriesPath::ColumnRun run = path.columnRuns[std::size_t(i)];
        const int top = std::max(int(run.top), 0), bottom = std::min(int(run.bottom), bounds.bottom());
        if (top > bottom)
            continue;
        uchar* at = bits + top * stride + std::ptrdiff_t(path.columnsLeft + i) * qsizetype(sizeof(QRgb));
        for (int y = top; y <= bottom; ++y, at += stride)
            *reinterpret_cast<QRgb*>(at) = pixel;
    }
    return true;
}

// How a painter draws the series of a picture: the same for each of them.
struct LineKind {
    int width;  // pen width in device-independent pixels
    int marker; // marker diameter
    bool thin;  // one device pixel wide
    // The steps between columns can be taken in as rectangles where the painter draws in device
    // pixels, as the lines they stand for were measured.
    bool foldSteps;
};

LineKind lineKind(QPainter& painter, const CUltraGraphView& view, const CUltraGraphStyle& style) {
    LineKind k{};
    k.width = std::max(1, int(std::lround(std::max(1, style.lineWidth) * view.dpiScaleX())));
    k.marker = view.scaledX(std::max(1, style.lineWidth) + 5);
    k.thin = k.width * painter.device()->devicePixelRatioF() <= 1.0;
    k.foldSteps = k.thin && painter.deviceTransform().isIdentity();
    return k;
}

void paintPath(QPainter& painter, const CUltraGraphDataArray& series, const LineKind& kind,
               CUltraGraphRenderer::SeriesPath& path) {
    if (path.line.empty() && path.segments.empty() && !path.hasColumnPixels())
        return;
    const QColor colour = toQColor(series.color());
    // Points that all fall on one pixel make no visible line; a marker keeps them from vanishing.
    const bool onePixel = path.segments.empty() && !path.hasColumnPixels() && !path.line.empty() &&
                          std::all_of(path.line.begin(), path.line.end(),
                                      [&](const QPoint& p) { return p == path.line.front(); });
    if (onePixel && path.markers.empty())
        path.markers.assign(1, path.line.front());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, kind.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    if (kind.thin) {
        // Thin lines go as separate segments: the one-pixel line drawer treats the pixel where a
        // polyline turns back specially, and separate segments make the picture the plain union of
        // the segments, the same for every point and for the reduced columns.
        std::vector<QLine>& segments = path.segments;
        for (std::size_t i = 1; i < path.line.size(); ++i)
            segments.emplace_back(path.line[i - 1], path.line[i]);
        painter.drawLines(segments.data(), int(segments.size()));
        if (path.hasColumnPixels() && !fillInImage(painter, path, colour)) {
            for (std::size_t i = 0; i < path.columnRuns.size(); ++i)
                if (const auto& run = path.columnRuns[i]; !run.empty())
                    path.spans.push_back(path.columnRect(path.columnsLeft + int(i), run.top, run.bottom));
            path.columnRuns.clear();
            painter.setPen(Qt::NoPen);
            painter.drawRects(path.spans.data(), int(path.spans.size()));
        }
    } else {
        painter.drawPolyline(path.line.data(), int(path.line.size()));
    }
    if (!path.markers.empty()) {
        painter.setPen(Qt::NoPen);
        for (const QPoint& p : path.markers)
            painter.drawEllipse(
                QRect(p.x() - kind.marker / 2, p.y() - kind.marker / 2, kind.marker, kind.marker));
    }
}

} // namespace

std::pair<std::size_t, std::size_t> CUltraGraphRenderer::visibleRange(const CUltraGraphView& view,
                                                                      const CUltraGraphDataArray& series) {
    const auto& pts = series.points();
    if (!series.timeOrdered() || !view.canPlacePoints())
        return {0, pts.size()};
    // x grows with time, so the points inside the plot are one run found by two binary searches.
    const auto first = std::partition_point(pts.begin(), pts.end(), [&](const CUltraGraphData& p) {
        return view.timeToX(p.time) < view.plotLeft();
    });
    const auto last = std::partition_point(
        first, pts.end(), [&](const CUltraGraphData& p) { return view.timeToX(p.time) <= view.plotRight(); });
    return {std::size_t(first - pts.begin()), std::size_t(last - pts.begin())};
}

void CUltraGraphRenderer::buildPath(const CUltraGraphView& view, const CUltraGraphDataArray& series,
                                    Mode mode, bool keepJoins, bool withMarkers, SeriesPath* out,
                                    bool foldSteps, const WalkedColumns* sameTimes, WalkedColumns* walked) {
    if (walked)
        walked->valid = false;
    out->line.clear();
    out->markers.clear();
    out->segments.clear();
    out->spans.clear();
    out->columnRuns.clear();
    out->columnsLeft = 0;
    if (!view.canPlacePoints())
        return;
    if (mode == Mode::Reduced && series.timeOrdered() && series.finite() && !withMarkers) {
        // Thin pens walk a series of busy times through its outline, which paints the same pixels.
        const CUltraGraphDataArray* outline = keepJoins ? nullptr : series.outline();
        const CUltraGraphDataArray& walkedSeries = outline ? *outline : series;
        const auto [begin, end] = visibleRange(view, walkedSeries);
        if (keepJoins)
            reduceWideColumns(view, walkedSeries, begin, end, out);
        else
            reduceThinColumns(view, walkedSeries, begin, end, foldSteps, out, sameTimes, walked);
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

void CUltraGraphRenderer::drawSeries(QPainter& painter, const CUltraGraphView& view,
                                     const CUltraGraphDataArray& series, const CUltraGraphStyle& style,
                                     Mode mode) {
    if (!series.shown())
        return;
    const LineKind kind = lineKind(painter, view, style);
    // Kept from one redraw to the next, so that a redraw allocates nothing once the plot's columns
    // have been filled once; buildPath empties it.
    thread_local SeriesPath path;
    buildPath(view, series, mode, !kind.thin, style.markers, &path, kind.foldSteps);
    paintPath(painter, series, kind, path);
}

void CUltraGraphRenderer::drawAxes(QPainter& painter, const CUltraGraphView& view,
                                   const CUltraGraphStyle& style) {
    const int left = view.plotLeft(), right = view.plotRight();
    const int top = view.plotTop(), bottom = view.plotBottom();
    const QColor lineColour = toQColor(style.line);
    const QPen solid(lineColour, 1, Qt::SolidLine, Qt::FlatCap);
    const QPen dotted(lineColour, 1, Qt::DotLine, Qt::FlatCap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(labelFont());
    const QFontMetrics metrics(painter.font());
    painter.setPen(solid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left, bottom - top);
    const int zeroY = view.zeroY();
    painter.drawLine(left, zeroY, right, zeroY);

    auto valueLabel = [&](int y, const QString& text) {
        const QRect r = view.valueLabelRect(y, metrics.horizontalAdvance(text), metrics.height());
        painter.setPen(toQColor(style.text));
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    valueLabel(zeroY, QStringLiteral("0.0 "));

    const int longX = view.scaledX(CUltraGraphView::kLongTick);
    const int shortX = view.scaledX(CUltraGraphView::kShortTick);
    auto valueTick = [&](int index, int y, double labelValue) {
        if (index % CUltraGraphView::kLabelEvery == 0) {
            painter.setPen(style.gridY ? dotted : solid);
            painter.drawLine(left, y, style.gridY ? right : left + longX, y);
            valueLabel(y, CUltraGraphView::valueLabel(labelValue));
        } else {
            painter.setPen(solid);
            painter.drawLine(left, y, left + shortX, y);
        }
    };
    for (int i = 1; i <= view.valueTicksAbove(); ++i)
        valueTick(i, zeroY - int(i * view.pixelsPerValueTick()), i * view.valueUnitsPerTick());
    for (int j = 1; j <= view.valueTicksBelow(); ++j)
        valueTick(j, zeroY + int(j * view.pixelsPerValueTick()), -(j * view.valueUnitsPerTick()));

    const int longY = view.scaledY(CUltraGraphView::kLongTick);
    const int shortY = view.scaledY(CUltraGraphView::kShortTick);
    // A label pushed inwards at the plot's edge can run into its neighbour; the one that would overlap
    // is left out rather than drawn over.
    int labelsEnd = std::numeric_limits<int>::min();
    for (int k = 0; k <= view.timeTicks(); ++k) {
        const int x = left + int(k * view.pixelsPerTimeTick());
        if (k % CUltraGraphView::kLabelEvery != 0) {
            painter.setPen(solid);
            painter.drawLine(x, bottom, x, bottom - shortY);
            continue;
        }
        const bool grid = style.gridX && k > 0;
        painter.setPen(grid ? dotted : solid);
        painter.drawLine(x, bottom, x, grid ? top : bottom - longY);
        const QString text = CUltraGraphView::timeLabel(view.timeLabelValue(k));
        const QRect bounds =
            metrics.boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft | Qt::AlignTop, text);
        const auto place = view.timeLabelPlace(x, bounds.width(), bounds.height());
        if (place.rect.left() <= labelsEnd)
            continue;
        labelsEnd = place.rect.right() + metrics.horizontalAdvance(QLatin1Char(' '));
        painter.setPen(toQColor(style.text));
        painter.drawText(place.rect, place.align | Qt::AlignTop, text);
    }
}

void CUltraGraphRenderer::drawBody(QPainter& painter, const CUltraGraphView& view,
                                   const std::vector<CUltraGraphDataArray>& series,
                                   const CUltraGraphStyle& style, Mode mode) {
    const QRect client(0, 0, view.clientWidth(), view.clientHeight());
    if (!view.valid()) {
        painter.fillRect(client, toQColor(style.background));
        return;
    }
    // The series' paths are built on other threads while this one paints the background and axes.
    const LineKind kind = lineKind(painter, view, style);
    CSeriesPathJobs paths(view, series, {mode, !kind.thin, style.markers, kind.foldSteps});
    painter.fillRect(client, toQColor(style.background));
    drawAxes(painter, view, style);
    paths.buildRest();
    for (std::size_t k = 0; k < series.size(); ++k)
        paintPath(painter, series[k], kind, paths.path(k)); // empty for a hidden series
}

int CUltraGraphRenderer::valueLabelWidth(const CUltraGraphView& view) {
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString& text : view.possibleValueLabels())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

std::uint32_t CUltraGraphRenderer::markColour(std::uint32_t background) {
    const QColor bk = toQColor(background);
    // Relative luminance, roughly: dark backgrounds get amber, light ones a dark orange.
    const double luminance = 0.2126 * bk.redF() + 0.7152 * bk.greenF() + 0.0722 * bk.blueF();
    return luminance < 0.5 ? 0x0000B0FFu : 0x000050B0u;
}

void CUltraGraphRenderer::drawMarks(QPainter& painter, const CUltraGraphView& view,
                                    const std::vector<double>& times, const CUltraGraphStyle& style) {
    if (times.empty() || !view.valid())
        return;
    const QColor colour = toQColor(markColour(style.background));
    for (double t : times)
        if (const auto x = view.markX(t))
            painter.fillRect(view.markRect(*x), colour);
}
