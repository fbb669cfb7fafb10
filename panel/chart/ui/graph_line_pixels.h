#pragma once
// The pixels Qt's one-pixel line drawer paints, measured once a thread, and the thin pens' columns
// folded into one-pixel-wide runs of those pixels, so that most columns are one run and no line.
#include "chart/ui/graph_series_path.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ChartLinePixels {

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
    void measureBlock(int span, std::size_t block);

    std::array<Lines, kMaxSpan> m_lines;
};

// Thin pens: a column's pixels as few one-pixel-wide rectangles. They are its vertical span plus
// the parts of the links into and out of it, taken in as the line drawer paints them; a link over
// columns without points paints those as rectangles of their own. Links over long gaps stay lines.
class ColumnFolder {
    using Run = StepPixels::Run;

  public:
    explicit ColumnFolder(CSeriesPath* out) : m_out(out) {}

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
        using ColumnRun = CSeriesPath::ColumnRun;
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
            m_out->spans.push_back(CSeriesPath::columnRect(x, run.low, run.high));
        }
    }

    StepPixels& m_steps = StepPixels::forThisThread();
    CSeriesPath* m_out;
    bool m_open = false;
    int m_x = 0;
    int m_lastY = 0;
    Run m_entering, m_own, m_leaving;
};

} // namespace ChartLinePixels
