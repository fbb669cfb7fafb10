// The reduced drawing paints the pixels drawing every point paints at every device pixel ratio the
// desktop offers, with pens one to three pixels wide, and on every painter: the ones the thin pens'
// direct pixel writes serve and the ones that leave the pixels to the painter.
#include "chart/ui/graph_render.h"

#include "chart_pictures.h"
#include "core/colorref.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace ChartPictures;

struct PictureCase {
    Target target;
    qreal dpr;
    int lineWidth;
};

std::string caseName(const ::testing::TestParamInfo<PictureCase>& info) {
    const PictureCase& c = info.param;
    return std::string(targetName(c.target)) + "_dpr" + std::to_string(int(c.dpr * 100)) + "_pen" +
           std::to_string(c.lineWidth);
}

// Every ratio and pen on the plain image; the painters that refuse the direct writes at ratio 1,
// where the thinnest pen takes them, and at a ratio that scales pixels unevenly.
std::vector<PictureCase> pictureCases() {
    std::vector<PictureCase> cases;
    for (const qreal dpr : {1.0, 1.25, 1.5, 1.75, 2.0})
        for (const int pen : {1, 2, 3})
            cases.push_back({Target::Image, dpr, pen});
    for (const Target target :
         {Target::ImageRgb32, Target::ImageRgb16, Target::ImageRgba8888, Target::Clipped, Target::Translucent,
          Target::Translated, Target::SharedImage, Target::Pixmap})
        for (const qreal dpr : {1.0, 1.5})
            for (const int pen : {1, 2})
                cases.push_back({target, dpr, pen});
    return cases;
}

// Dense, sparse and grouped series together: the column walk's one-pass and searching columns,
// links over gaps of many columns, and a logger's groups of equal times.
std::vector<CUltraGraphDataArray> pictureSeries(double first, double last) {
    std::vector<CUltraGraphDataArray> series;
    series.push_back(noisySeries(0xEE6C51, 20000, first, last, 1));
    CUltraGraphDataArray sparse(0x4D23F1, 1);
    for (int i = 0; i < 300; ++i)
        sparse.add({first + (last - first) * i / 299.0, (i % 7) * 9.0 - 20.0 + (i % 3) * 40.0});
    series.push_back(sparse);
    CUltraGraphDataArray grouped(0x44E6DD, 1);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> sharing(1, 4);
    std::uniform_real_distribution<double> jitter(-9.0, 9.0);
    for (int second = 0; second < 86400; second += 2)
        for (int k = sharing(rng); k > 0; --k)
            grouped.add({first + DayCount::fromSeconds(second),
                         60.0 + 30.0 * std::sin(second / 900.0) + jitter(rng)});
    series.push_back(grouped);
    return series;
}

// Lines that overlap blend over one another on a translucent painter, so drawing every point and
// drawing a few a column differ in shade. They still cover the same pixels, and none of those has a
// series' opaque colour: only pixels written past the painter would.
void expectSameCover(const QImage& every, const QImage& reduced, const QImage& blank,
                     const std::vector<CUltraGraphDataArray>& series, int zoomStep) {
    int coverDiffers = 0, opaque = 0;
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x) {
            const QRgb r = reduced.pixel(x, y);
            coverDiffers += (every.pixel(x, y) != blank.pixel(x, y)) != (r != blank.pixel(x, y));
            for (const CUltraGraphDataArray& s : series)
                opaque += r == toQColor(s.color()).rgb();
        }
    EXPECT_EQ(coverDiffers, 0) << "zoom step " << zoomStep;
    EXPECT_EQ(opaque, 0) << "zoom step " << zoomStep;
}

class PicturesOnEveryPainter : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PicturesOnEveryPainter, ReducedPaintsWhatEveryPointPaints) {
    const PictureCase c = GetParam();
    const double first = 45000.0, last = first + DayCount::fromSeconds(86399);
    const std::vector<CUltraGraphDataArray> series = pictureSeries(first, last);
    CUltraGraphStyle style;
    style.lineWidth = c.lineWidth;
    CUltraGraphView view;
    view.setClientSize(420, 260);
    view.setTimeRange(first, last);
    const CValuePyramid::Range range = CUltraGraphDataArray::chartRange(series);
    view.setValueRange(range.low, range.high);
    for (int zoomStep = 0; zoomStep < 20; ++zoomStep) {
        const QImage every =
            render(view, series, style, CUltraGraphRenderer::Mode::EveryPoint, c.dpr, c.target);
        const QImage reduced =
            render(view, series, style, CUltraGraphRenderer::Mode::Reduced, c.dpr, c.target);
        ASSERT_EQ(every.size(), reduced.size());
        if (c.target == Target::Translucent)
            expectSameCover(every, reduced,
                            render(view, {}, style, CUltraGraphRenderer::Mode::Reduced, c.dpr, c.target),
                            series, zoomStep);
        else
            EXPECT_EQ(differingPixels(every, reduced), 0) << "zoom step " << zoomStep;
        if (!view.zoomIn())
            break;
        view.scrollRight();
    }
}

INSTANTIATE_TEST_SUITE_P(Painters, PicturesOnEveryPainter, ::testing::ValuesIn(pictureCases()), caseName);

// Each column entered from the link on its top or bottom row comes back to that row before it
// leaves: a wide pen turning round there covers pixels beside the row that the join from the link
// leaves out, at the ratios that scale a logical pixel unevenly. In time order and out of it, which
// reduce their columns in different ways.
TEST(WidePens, ColumnsComingBackToTheRowTheyWereEnteredOn) {
    const double first = 45000.0;
    CUltraGraphView view;
    view.setClientSize(1200, 400);
    view.setTimeRange(first, first + DayCount::fromSeconds(3600));
    view.setValueRange(0, 400);
    // Each column: entered on one row from a link that rises or falls by up to a few dozen rows, off
    // that row, back on it and off again, then a last row inside the column's span.
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> rise(-30, 30), away(1, 12), side(0, 1);
    std::vector<CUltraGraphData> points;
    double last = 100.0;
    for (int x = view.plotLeft() + 1; x < view.plotRight(); ++x) {
        const double from = view.columnEndTime(x - 1), to = view.columnEndTime(x);
        const double entered = std::clamp(last + rise(rng), 20.0, 380.0);
        const double other = entered + (side(rng) ? away(rng) : -away(rng));
        last = (entered + other) / 2;
        const double values[] = {entered, other, entered, other, last};
        for (int k = 0; k < 5; ++k)
            points.push_back({from + (to - from) * (k + 1) / 6, values[k]});
    }
    for (const bool timeOrdered : {true, false}) {
        CUltraGraphDataArray series(0x44E6DD, 1);
        std::vector<CUltraGraphData> order = points;
        if (!timeOrdered) // the first column last
            std::rotate(order.begin(), order.begin() + 5, order.end());
        for (const CUltraGraphData& p : order)
            series.add(p);
        ASSERT_EQ(series.timeOrdered(), timeOrdered);
        for (const qreal dpr : {1.25, 1.5, 1.75, 2.0})
            for (const int lineWidth : {2, 3}) {
                CUltraGraphStyle style;
                style.lineWidth = lineWidth;
                style.gridX = style.gridY = false;
                EXPECT_EQ(
                    differingPixels(render(view, {series}, style, CUltraGraphRenderer::Mode::EveryPoint, dpr),
                                    render(view, {series}, style, CUltraGraphRenderer::Mode::Reduced, dpr)),
                    0)
                    << "ratio " << dpr << ", pen " << lineWidth << (timeOrdered ? "" : ", out of time order");
            }
    }
}

} // namespace
