#include "chart/ui/graph_pixel_fill.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>

// Thin pens paint a column as a rectangle one pixel wide and a few rows high, a thousand or more
// of them a series. Where the painter paints plain pixels into an image, they are written there
// directly: a store a pixel instead of a pass through the rasteriser for every rectangle. The
// pixels are those the painter would fill; false leaves the drawing to it.
bool fillColumnsInImage(QPainter& painter, const CSeriesPath& path, const QColor& colour) {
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
        const CSeriesPath::ColumnRun run = path.columnRuns[std::size_t(i)];
        const int top = std::max(int(run.top), 0), bottom = std::min(int(run.bottom), bounds.bottom());
        if (top > bottom)
            continue;
        uchar* at = bits + top * stride + std::ptrdiff_t(path.columnsLeft + i) * qsizetype(sizeof(QRgb));
        for (int y = top; y <= bottom; ++y, at += stride)
            *reinterpret_cast<QRgb*>(at) = pixel;
    }
    return true;
}
