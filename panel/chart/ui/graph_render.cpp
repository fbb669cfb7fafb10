#include "chart/ui/graph_render.h"

#include "chart/ui/graph_path_jobs.h"
#include "chart/ui/graph_pixel_fill.h"
#include "core/colorref.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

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
               CSeriesPath& path) {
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
        if (path.hasColumnPixels() && !fillColumnsInImage(painter, path, colour)) {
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

void CUltraGraphRenderer::drawSeries(QPainter& painter, const CUltraGraphView& view,
                                     const CUltraGraphDataArray& series, const CUltraGraphStyle& style,
                                     Mode mode) {
    if (!series.shown())
        return;
    const LineKind kind = lineKind(painter, view, style);
    // Kept from one redraw to the next, so that a redraw allocates nothing once the plot's columns
    // have been filled once; buildPath empties it.
    thread_local SeriesPath path;
    buildPath(view, series, {mode, !kind.thin, style.markers, kind.foldSteps}, path);
    paintPath(painter, series, kind, path);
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