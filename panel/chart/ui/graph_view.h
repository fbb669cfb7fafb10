#pragma once
// The chart's geometry without any widget: the visible window as scale plus offset (zoom, scroll),
// the plot rectangle, tick scales, pixel mapping, zoom/scroll/go-to arithmetic and the label texts.
// Tests drive it without a screen; CUltraGraph and the body renderer read it.
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

class CUltraGraphView {
  public:
    // Lengths at 96 dots per inch, scaled by the screen's resolution when used.
    static constexpr int kMarginLeft = 40;
    static constexpr int kMarginRight = 5;
    static constexpr int kMarginTop = 5;
    static constexpr int kMarginBottom = 35;
    static constexpr int kValueTickSpacing = 5;
    static constexpr int kTimeTickSpacing = 10;
    static constexpr int kLongTick = 8;
    static constexpr int kShortTick = 4;
    static constexpr int kLabelEvery = 10;
    static constexpr int kLabelGap = 3;
    static constexpr double kEarliestTime = 2.5;       // noon of 1 January 1900
    static constexpr double kEarliestLabelTime = 2.25; // 06:00 of 1 January 1900

    // Screen resolution divided by 96, horizontally and vertically.
    void setDpiScale(double sx, double sy);
    double dpiScaleX() const { return m_sx; }
    double dpiScaleY() const { return m_sy; }
    int scaledX(int len) const;
    int scaledY(int len) const;

    void setClientSize(int width, int height);
    // Width of the widest value label: the left margin grows beyond its design width to hold it.
    void setValueLabelWidth(int width);
    // The value labels the axis can show for the current value range, widest first in doubt.
    std::vector<QString> possibleValueLabels() const;
    int clientWidth() const { return m_clientW; }
    int clientHeight() const { return m_clientH; }
    // The plot: client area less the margins. Right and bottom are the frame's far edges
    // (right = left + width), the last columns and rows where points may lie.
    int plotLeft() const { return m_plotLeft; }
    int plotTop() const { return m_plotTop; }
    int plotRight() const { return m_plotRight; }
    int plotBottom() const { return m_plotBottom; }
    int plotWidth() const { return m_plotRight - m_plotLeft; }
    int plotHeight() const { return m_plotBottom - m_plotTop; }
    bool inPlot(int x, int y) const;

    // Value range (widened by the data) and manual upper limit (0 = automatic).
    void setValueRange(double minimum, double maximum);
    double valueMinimum() const { return m_valueMin; }
    double valueMaximum() const { return m_valueMax; }
    void setManualLimit(int limit);
    int manualLimit() const { return m_manualLimit; }

    void setTimeRange(double minimum, double maximum);
    double timeMinimum() const { return m_timeMin; }
    double timeMaximum() const { return m_timeMax; }

    // Days hidden from the full span, and the shift of the window.
    double zoom() const { return m_zoom; }
    double scroll() const { return m_scroll; }
    void setZoomScroll(double zoom, double scroll);

    // The visible window: left = minimum + zoom + scroll, right = maximum + scroll.
    double leftTime() const { return m_timeMin + m_zoom + m_scroll; }
    double rightTime() const { return m_timeMax + m_scroll; }

    // Scale of the last computation; valid() is false when the plot is too small for a tick.
    bool valid() const { return m_valid; }
    int zeroY() const { return m_zeroY; }
    int valueTicksAbove() const { return m_ticksAbove; }
    int valueTicksBelow() const { return m_ticksBelow; }
    int timeTicks() const { return m_timeTicks; }
    double pixelsPerValueTick() const { return m_pxPerValueTick; }
    double pixelsPerTimeTick() const { return m_pxPerTimeTick; }
    double valueUnitsPerTick() const { return m_valuePerTick; }
    double timeUnitsPerTick() const { return m_timePerTick; }
    // The upper end of the value axis as drawn: the manual limit when set.
    double shownValueMaximum() const;

    // Pixel mapping of the drawing rules. timeToX rounds a fraction up to the next pixel. Inline: the
    // body renderer maps every visible point with them.
    int timeToX(double time) const {
        if (!canPlacePoints())
            return m_plotLeft;
        return roundUp((time - m_left) / m_timePerTick * m_pxPerTimeTick) + m_plotLeft;
    }
    int valueToY(double value) const { return valueScale().toY(value); } // clamped to the plot

    // valueToY as a value of its own, for loops that map many values: its numbers stay in registers
    // rather than being read again after every store the loop makes.
    struct ValueScale {
        int zeroY, top, bottom;
        double perTick, pixelsPerTick;
        bool valid;
        int toY(double value) const {
            if (!valid)
                return zeroY;
            const int y = zeroY - truncate(value / perTick * pixelsPerTick);
            return y < top ? top : (y > bottom ? bottom : y);
        }
    };
    ValueScale valueScale() const {
        return {m_zeroY, m_plotTop, m_plotBottom, m_valuePerTick, m_pxPerValueTick, m_valid};
    }
    // The latest time that timeToX still places at or left of column x: a point lies in column x
    // exactly when its time is after columnEndTime(x - 1) and not after columnEndTime(x). Lets the
    // renderer find a column's points by comparing times, without mapping each one.
    double columnEndTime(int x) const;
    double xToTime(int x) const;
    double yToValue(int y) const;
    // True when the window's time axis can place points (a positive span and a valid scale).
    bool canPlacePoints() const { return m_valid && m_timePerTick > 0.0; }

    // Zoom and scroll; each returns true when the window changed.
    bool zoomIn();
    bool zoomOut();
    bool zoomReset();
    bool scrollLeft();
    bool scrollRight();
    // The visible window becomes the times between two x positions; false when they select nothing.
    bool zoomToPixels(int x1, int x2);
    // False when the time lies outside the time range; else the window is centred on it.
    bool centreOn(double time);

    // Label texts.
    static QString valueLabel(double value);      // "%.1f" above 9 in magnitude, else "%.3f"
    static QString timeLabel(double time);        // "hh:mm:ss" over "d.m.yyyy"
    static QString cursorTimeText(double time);   // "X: hh:mm:ss d.m.yyyy"
    static QString cursorValueText(double value); // "Y: %.1f"
    double timeLabelValue(int tick) const;        // left + tick × time per tick, at least 2.25

    // Where a time label of the given size goes under the tick at x: centred, or pushed in to start at
    // the plot's left edge or end at its right edge. alignLeft/alignRight tell which edge it keeps.
    struct LabelPlace {
        QRect rect;
        int align; // Qt::AlignmentFlag horizontal part
    };
    LabelPlace timeLabelPlace(int tickX, int width, int height) const;
    // A value label centred on the tick at y, right edge a gap left of the plot, kept within its height.
    QRect valueLabelRect(int tickY, int width, int height) const;

    // Alarm marks: a short thin line standing on the plot's bottom edge at a moment's x, so that it
    // follows zoom and scroll like the points do and leaves the series above it readable.
    static constexpr int kMarkHeight = 16;
    static constexpr int kMarkWidth = 2;
    static constexpr int kMarkHitSlack = 3; // pixels around a mark that still hit it
    // x of a moment inside the visible plot; nothing when it lies outside (or nothing can be placed).
    std::optional<int> markX(double time) const;
    // The line drawn for the mark at x, and the area in which the pointer hits it.
    QRect markRect(int x) const;
    QRect markHitRect(int x) const;
    // Index of the mark the point hits, the one nearest in x when several do; -1 for none.
    int markAt(const std::vector<double>& times, QPoint point) const;

  private:
    void recompute();
    // Pixel arithmetic of absurd values (a time years outside the window) is kept inside int.
    static constexpr double kPixelLimit = 1.0e9;
    static int truncate(double v) {
        return v > kPixelLimit ? int(kPixelLimit) : (v < -kPixelLimit ? -int(kPixelLimit) : int(v));
    }
    static int roundUp(double v) {
        const int t = truncate(v);
        return double(t) < v && t < int(kPixelLimit) ? t + 1 : t;
    }

    double m_sx = 1.0, m_sy = 1.0;
    int m_clientW = 0, m_clientH = 0;
    int m_plotLeft = 0, m_plotTop = 0, m_plotRight = 0, m_plotBottom = 0;
    double m_valueMin = 0.0, m_valueMax = 1.0;
    int m_manualLimit = 0;
    double m_timeMin = kEarliestTime, m_timeMax = kEarliestTime;
    double m_zoom = 0.0, m_scroll = 0.0;
    int m_labelWidth = 0;

    double m_left = kEarliestTime; // leftTime() of the last computation
    bool m_valid = false;
    int m_zeroY = 0;
    int m_ticksAbove = 0, m_ticksBelow = 0, m_timeTicks = 0;
    double m_pxPerValueTick = 0.0, m_pxPerTimeTick = 0.0;
    double m_valuePerTick = 0.0, m_timePerTick = 0.0;
};
