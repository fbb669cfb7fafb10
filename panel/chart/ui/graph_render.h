#pragma once
// Draws the chart body (background, frame, axes, labels, grids and series) for a CUltraGraphView.
// Widget-free, so that tests and benchmarks can render into a QImage without a screen.
#include "chart/model/graph_data.h"
#include "chart/ui/graph_view.h"

#include <QLine>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

class QPainter;

struct CUltraGraphStyle {
    std::uint32_t background = 0x002000; // 0x00BBGGRR
    std::uint32_t text = 0xC0C000;
    std::uint32_t line = 0xC0C0C0;
    std::uint32_t cursor = 0x00FF00;
    int lineWidth = 1; // series line width at 96 dpi
    bool gridX = true; // dotted vertical lines at the labelled time ticks
    bool gridY = true; // dotted horizontal lines at the labelled value ticks
    bool markers = false;
};

class CUltraGraphRenderer {
  public:
    // Reduced: each pixel column of a series is drawn from the few points that decide its pixels
    // (first, lowest, highest, last and, for wide pens, the neighbours that set the joins), so the
    // cost follows the plot's width rather than the number of points. EveryPoint draws them all; it
    // exists to prove the two pictures equal.
    enum class Mode { Reduced, EveryPoint };

    static void drawBody(QPainter& painter, const CUltraGraphView& view,
                         const std::vector<CUltraGraphDataArray>& series, const CUltraGraphStyle& style,
                         Mode mode = Mode::Reduced);
    static void drawAxes(QPainter& painter, const CUltraGraphView& view, const CUltraGraphStyle& style);
    static void drawSeries(QPainter& painter, const CUltraGraphView& view, const CUltraGraphDataArray& series,
                           const CUltraGraphStyle& style, Mode mode = Mode::Reduced);
    // The alarm marks of the moments inside the visible window, over the series.
    static void drawMarks(QPainter& painter, const CUltraGraphView& view, const std::vector<double>& times,
                          const CUltraGraphStyle& style);
    // Colour of the alarm marks (0x00BBGGRR): amber on a dark background, a dark orange on a light one.
    static std::uint32_t markColour(std::uint32_t background);
    // Width in pixels of the widest value label the view can show, in the labels' font.
    static int valueLabelWidth(const CUltraGraphView& view);

    // The polyline and marker centres of one series as drawn. keepJoins keeps the points that decide
    // how a wide pen joins the columns; thin pens do not need them.
    struct SeriesPath {
        std::vector<QPoint> line;
        std::vector<QPoint> markers;
        // Thin pens in time order: the links between columns as separate lines, and each column's
        // vertical span as a one-pixel-wide rectangle.
        std::vector<QLine> segments;
        std::vector<QRect> spans;
        // Thin pens drawn in device pixels: the first run of rows of each column from columnsLeft
        // on, the columns without one holding an empty run; a column's further runs, and runs whose
        // rows do not fit, are spans. A worker writes them and the drawing thread reads them: at
        // four bytes a column instead of a rectangle's sixteen, far fewer cache lines pass between
        // the two processors.
        struct ColumnRun {
            std::int16_t top = 1, bottom = 0; // empty while top > bottom
            bool empty() const { return top > bottom; }
            bool operator==(const ColumnRun&) const = default;
        };
        int columnsLeft = 0;
        std::vector<ColumnRun> columnRuns;

        // Whether any column pixels are held, as spans or as column runs.
        bool hasColumnPixels() const { return !spans.empty() || !columnRuns.empty(); }
        // The one-pixel-wide rectangle of column x over rows top to bottom, as spans hold it.
        static QRect columnRect(int x, int top, int bottom) { return {x, top, 1, bottom - top + 1}; }
    };
    // The columns a thin pen's walk found in a series: each column's x and its points [first, end)
    // in the series walked (its outline when it has one). A series with the same times has the same
    // columns in the same view, and can take them instead of searching for them again.
    struct WalkedColumns {
        // A column's points start where the one before it ends, the first at `first`. Kept small,
        // as other threads read them.
        struct Column {
            std::int32_t x;
            std::uint32_t end;
        };
        std::vector<Column> columns;
        std::size_t first = 0;
        std::size_t walkedPoints = 0; // in the series walked
        bool valid = false;
    };
    // foldSteps (thin pens drawn in device pixels): a link over a few columns goes into the spans as
    // the pixels the line would paint, so that most columns are one rectangle and no line.
    // `sameTimes`, when given and valid, holds the columns of a series with the same times as this
    // one in this view; `walked`, when given, receives this series' columns where they were found
    // (valid stays false otherwise).
    static void buildPath(const CUltraGraphView& view, const CUltraGraphDataArray& series, Mode mode,
                          bool keepJoins, bool withMarkers, SeriesPath* out, bool foldSteps = false,
                          const WalkedColumns* sameTimes = nullptr, WalkedColumns* walked = nullptr);

    // Index range [first, last) of the points whose x can fall inside the plot; the whole series
    // when it is not in time order.
    static std::pair<std::size_t, std::size_t> visibleRange(const CUltraGraphView& view,
                                                            const CUltraGraphDataArray& series);
};
