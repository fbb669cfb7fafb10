#pragma once
// Draws the chart body (background, frame, axes, labels, grids and series) for a CUltraGraphView.
// Widget-free, so that tests and benchmarks can render into a QImage without a screen.
// The axes are drawn in graph_axes.cpp; a series' path is built in graph_series_path.cpp on the
// column walk (graph_column_walk.h), thin pens' links folded into pixel runs (graph_line_pixels.h)
// and written straight into the picture where the painter allows it (graph_pixel_fill.h).
#include "chart/model/graph_data.h"
#include "chart/ui/graph_series_path.h"
#include "chart/ui/graph_view.h"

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

    using SeriesPath = CSeriesPath;
    // How a series' path is built: the same for every series of one picture.
    struct PathOptions {
        Mode mode = Mode::Reduced;
        // Wide pens: keep the points that decide how the pen joins the columns. Thin pens do not
        // need them.
        bool keepJoins = false;
        bool withMarkers = false;
        // Thin pens drawn in device pixels: a link over a few columns goes into the column pixels as
        // the pixels the line would paint, so that most columns are one run and no line.
        bool foldSteps = false;
    };
    static void buildPath(const CUltraGraphView& view, const CUltraGraphDataArray& series,
                          const PathOptions& options, SeriesPath& out);

    // Index range [first, last) of the points whose x can fall inside the plot; the whole series
    // when it is not in time order.
    static std::pair<std::size_t, std::size_t> visibleRange(const CUltraGraphView& view,
                                                            const CUltraGraphDataArray& series);
};
