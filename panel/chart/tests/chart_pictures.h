#pragma once
// Pictures of the chart body for comparing the reduced drawing with drawing every point: the series
// they are drawn from, the painters they are drawn with and a count of the pixels two differ in.
#include "chart/ui/graph_render.h"
#include "core/day_count.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <random>

namespace ChartPictures {

// A noisy walk with spikes, flat stretches and a session break dropping to zero.
inline CUltraGraphDataArray noisySeries(std::uint32_t colour, int count, double first, double last,
                                        unsigned seed) {
    CUltraGraphDataArray s(colour, 1);
    std::mt19937 rng(seed);
    std::normal_distribution<double> step(0.0, 1.5);
    std::uniform_int_distribution<int> spike(0, 400);
    double value = 50.0;
    for (int i = 0; i < count; ++i) {
        const double t = first + (last - first) * i / (count - 1);
        if (i % 3000 < 200) {
            s.add({t, value}); // flat stretch: many points on one pixel row
            continue;
        }
        value += step(rng);
        const double shown = spike(rng) == 0 ? value * 3 : value;
        s.add({t, i == count / 2 ? 0.0 : shown});
    }
    return s;
}

// What the picture is painted on, and how. Only the plain image of 32-bit pixels, unclipped,
// unscaled and opaque, takes the thin pens' pixels written directly; the others leave them to the
// painter.
enum class Target {
    Image,         // premultiplied 32-bit pixels
    ImageRgb32,    // the chart widget's own picture format
    ImageRgb16,    // 16-bit pixels
    ImageRgba8888, // 32-bit pixels in another byte order
    Clipped,       // a clip rectangle over part of the plot
    Translucent,   // painter opacity below one
    Translated,    // the painter moved by whole pixels
    SharedImage,   // the image shared with a copy taken while it is painted
    Pixmap,
};

inline const char* targetName(Target t) {
    switch (t) {
    case Target::Image:
        return "Image";
    case Target::ImageRgb32:
        return "ImageRgb32";
    case Target::ImageRgb16:
        return "ImageRgb16";
    case Target::ImageRgba8888:
        return "ImageRgba8888";
    case Target::Clipped:
        return "Clipped";
    case Target::Translucent:
        return "Translucent";
    case Target::Translated:
        return "Translated";
    case Target::SharedImage:
        return "SharedImage";
    case Target::Pixmap:
        return "Pixmap";
    }
    return "?";
}

inline QImage render(const CUltraGraphView& view, const std::vector<CUltraGraphDataArray>& series,
                     const CUltraGraphStyle& style, CUltraGraphRenderer::Mode mode, qreal dpr,
                     Target target = Target::Image) {
    const QSize size = QSize(view.clientWidth(), view.clientHeight()) * dpr;
    QImage::Format format = QImage::Format_ARGB32_Premultiplied;
    if (target == Target::ImageRgb32)
        format = QImage::Format_RGB32;
    else if (target == Target::ImageRgb16)
        format = QImage::Format_RGB16;
    else if (target == Target::ImageRgba8888)
        format = QImage::Format_RGBA8888;
    const auto paint = [&](QPainter& painter) {
        if (target == Target::Clipped)
            painter.setClipRect(view.plotLeft() + 40, view.plotTop() + 10, view.plotWidth() / 2,
                                view.clientHeight());
        else if (target == Target::Translucent)
            painter.setOpacity(0.6);
        else if (target == Target::Translated)
            painter.translate(3, 2);
        CUltraGraphRenderer::drawBody(painter, view, series, style, mode);
    };
    if (target == Target::Pixmap) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::black); // what clipping, opacity or a move leave unpainted
        pixmap.setDevicePixelRatio(dpr);
        QPainter painter(&pixmap);
        paint(painter);
        painter.end();
        return pixmap.toImage();
    }
    QImage image(size, format);
    image.fill(Qt::black);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);
    const QImage held = target == Target::SharedImage ? image : QImage();
    paint(painter);
    return image;
}

inline int differingPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (++n < 8 && qEnvironmentVariableIsSet("CHART_DIFF"))
                    std::printf("diff at %d,%d: %08x vs %08x\n", x, y, a.pixel(x, y), b.pixel(x, y));
            }
    return n;
}

} // namespace ChartPictures
