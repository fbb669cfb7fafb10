// The chart body: drawing each pixel column from its reduced points gives the same picture as drawing
// every point, in every mode that changes how lines and markers are rasterised.
#include "chart/ui/graph_render.h"

#include "chart_pictures.h"
#include "core/colorref.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace ChartPictures;

constexpr int kWidth = 420, kHeight = 260;

CUltraGraphView viewFor(double first, double last) {
    CUltraGraphView v;
    v.setClientSize(kWidth, kHeight);
    v.setTimeRange(first, last);
    return v;
}

struct RenderCase {
    int lineWidth;
    bool markers;
    qreal dpr;
};

class ReducedEqualsEveryPoint : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ReducedEqualsEveryPoint, SamePixels) {
    const RenderCase c = GetParam();
    const double first = 45000.0, last = first + 1.0;
    std::vector<CUltraGraphDataArray> series;
    series.push_back(noisySeries(0xEE6C51, 30000, first, last, 1));
    series.push_back(noisySeries(0x44E6DD, 7000, first, last, 2));
    CUltraGraphDataArray sparse(0x4D23F1, 1); // fewer points than columns
    for (int i = 0; i < 60; ++i)
        sparse.add({first + i / 59.0, (i % 7) * 9.0 - 20.0});
    series.push_back(sparse);
    CUltraGraphStyle style;
    style.lineWidth = c.lineWidth;
    style.markers = c.markers;

    CUltraGraphView view = viewFor(first, last);
    double lo = 0.0, hi = 1.0;
    for (const auto& s : series)
        for (const auto& p : s.points()) {
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
        }
    view.setValueRange(lo, hi);
    for (int zoomSteps = 0; zoomSteps < 3; ++zoomSteps) {
        const QImage every = render(view, series, style, CUltraGraphRenderer::Mode::EveryPoint, c.dpr);
        const QImage reduced = render(view, series, style, CUltraGraphRenderer::Mode::Reduced, c.dpr);
        EXPECT_EQ(differingPixels(every, reduced), 0) << "zoom step " << zoomSteps;
        view.zoomIn();
        view.scrollRight();
    }
    view.setManualLimit(int(hi / 2)); // points above the limit lie on the top edge
    EXPECT_EQ(differingPixels(render(view, series, style, CUltraGraphRenderer::Mode::EveryPoint, c.dpr),
                              render(view, series, style, CUltraGraphRenderer::Mode::Reduced, c.dpr)),
              0);
}

INSTANTIATE_TEST_SUITE_P(Pens, ReducedEqualsEveryPoint,
                         ::testing::Values(RenderCase{1, false, 1.0}, RenderCase{1, true, 1.0},
                                           RenderCase{3, false, 1.0}, RenderCase{4, true, 1.0},
                                           RenderCase{1, false, 2.0}, RenderCase{2, true, 2.0}));

// The pyramid's columns against every point over the whole zoom range, from the full day down to
// fewer points than columns, with the window scrolled to both ends and the middle, on plot widths
// that do not divide the day evenly, and with a gap and session breaks in the data. Many points per
// column, so that whole runs of several pyramid levels stand in for the points.
struct ZoomCase {
    int clientWidth;
    int lineWidth;
    qreal dpr;
    int points; // wide pens draw every point slowly: fewer of them
};

class PyramidEqualsEveryPointAtEveryZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(PyramidEqualsEveryPointAtEveryZoom, SamePixels) {
    const ZoomCase c = GetParam();
    const double first = 45000.0, last = first + 1.0;
    std::vector<CUltraGraphDataArray> series;
    series.push_back(noisySeries(0xEE6C51, c.points, first, last, 7));
    // A logger that stopped for two hours: nothing there, the line drops to zero across the gap.
    CUltraGraphDataArray gapped(0x44E6DD, 1);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-8.0, 8.0);
    for (int i = 0; i < 86400; ++i) {
        const double t = first + DayCount::fromSeconds(i);
        if (i >= 30000 && i < 37200)
            continue;
        if (i == 37200) {
            gapped.add({first + DayCount::fromSeconds(29999), 0.0});
            gapped.add({t, 0.0});
        }
        gapped.add({t, 40.0 + 30.0 * std::sin(i / 3000.0) + jitter(rng)});
    }
    series.push_back(gapped);
    // Seconds [from, to) of a logger that keeps its times to the second, fewest to most points each.
    const auto logger = [&](std::uint32_t colour, int from, int to, int fewest, int most, auto wave) {
        CUltraGraphDataArray s(colour, 1);
        std::uniform_int_distribution<int> sharing(fewest, most);
        for (int second = from; second < to; ++second)
            for (int k = sharing(rng); k > 0; --k)
                s.add({first + DayCount::fromSeconds(second), wave(second) + jitter(rng)});
        return s;
    };
    // Two loggers on one file: one to four points share a time, and the columns are found among the
    // groups of equal times.
    series.push_back(
        logger(0x4D23F1, 0, 86400, 1, 4, [](int second) { return 60.0 + 20.0 * std::cos(second / 1700.0); }));
    // A busy logger for two hours around midday, 6 to 16 points a second: thin pens draw it from its
    // outline, down to the zoom steps where a second spans several columns.
    const CUltraGraphDataArray busy = logger(
        0x9A2EC8, 39600, 46800, 6, 16, [](int second) { return 20.0 + 10.0 * std::sin(second / 400.0); });
    ASSERT_NE(busy.outline(), nullptr);
    series.push_back(busy);
    CUltraGraphStyle style;
    style.lineWidth = c.lineWidth;

    CUltraGraphView view;
    view.setClientSize(c.clientWidth, kHeight);
    view.setTimeRange(first, last);
    const CValuePyramid::Range range = CUltraGraphDataArray::chartRange(series);
    view.setValueRange(range.low, range.high);
    auto compare = [&](const char* where, int zoomStep) {
        EXPECT_EQ(differingPixels(render(view, series, style, CUltraGraphRenderer::Mode::EveryPoint, c.dpr),
                                  render(view, series, style, CUltraGraphRenderer::Mode::Reduced, c.dpr)),
                  0)
            << where << " at zoom step " << zoomStep;
    };
    int step = 0;
    double pointsPerColumn = 0.0;
    do {
        compare("middle", step);
        const double zoom = view.zoom(), scroll = view.scroll();
        view.setZoomScroll(zoom, -zoom); // left end
        compare("left end", step);
        view.setZoomScroll(zoom, 0.0); // right end
        compare("right end", step);
        view.setZoomScroll(zoom, scroll);
        pointsPerColumn = c.points * (view.rightTime() - view.leftTime()) / (last - first) / view.plotWidth();
        ++step;
    } while (view.zoomIn() && step < 80);
    EXPECT_LT(pointsPerColumn, 1.0) << "the zoom never got below one point per column";
}

INSTANTIATE_TEST_SUITE_P(Widths, PyramidEqualsEveryPointAtEveryZoom,
                         ::testing::Values(ZoomCase{420, 1, 1.0, 200000}, ZoomCase{333, 1, 1.0, 200000},
                                           ZoomCase{1057, 1, 1.0, 200000}, ZoomCase{421, 3, 1.0, 50000},
                                           ZoomCase{333, 2, 2.0, 30000}));

// Thin lines between columns are drawn as the pixels the line drawer paints for each rise: a
// zigzag whose swing grows from nothing to the plot's full height crosses every rise in both
// directions, on a tall plot, with several points per column and, zoomed in, gaps between points;
// the sparse one's gaps are random, so that they cover everything from one column to far more than
// the links taken in as pixels over a few zoom steps.
TEST(GraphRender, EveryRiseBetweenColumnsAsTheLineDrawerPaintsIt) {
    const double first = 45000.0, last = first + 1.0;
    struct Case {
        int count;
        int checkEvery; // zoom steps
        bool randomGaps;
    };
    for (const Case c : {Case{6000, 4, false}, Case{300, 1, true}}) {
        CUltraGraphView view;
        view.setClientSize(kWidth, 900);
        view.setTimeRange(first, last);
        view.setValueRange(0, 1000);
        std::mt19937 rng(11);
        std::exponential_distribution<double> gap(1.0);
        std::vector<double> times{0.0};
        while (times.size() < std::size_t(c.count))
            times.push_back(times.back() + (c.randomGaps ? gap(rng) : 1.0));
        CUltraGraphDataArray zigzag(0x20D0F0, 1);
        for (int i = 0; i < c.count; ++i)
            zigzag.add({first + (last - first) * times[std::size_t(i)] / times.back(),
                        i % 2 ? 1000.0 * i / c.count : 0.0});
        CUltraGraphStyle style;
        style.gridX = style.gridY = false;
        for (int zoomStep = 0; zoomStep < 40 && view.valid(); ++zoomStep) {
            if (zoomStep % c.checkEvery == 0) {
                EXPECT_EQ(
                    differingPixels(render(view, {zigzag}, style, CUltraGraphRenderer::Mode::EveryPoint, 1.0),
                                    render(view, {zigzag}, style, CUltraGraphRenderer::Mode::Reduced, 1.0)),
                    0)
                    << c.count << " points, zoom step " << zoomStep;
            }
            if (!view.zoomIn())
                break;
        }
    }
}

// Points on the very last time of a column, and on the first time of the next, each go into their
// own column: a zigzag with a pair of points straddling every column edge, thin and wide pens.
TEST(GraphRender, PointsOnAColumnEdgeStayInTheirColumn) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    view.setValueRange(0, 100);
    for (int zoomStep = 0; zoomStep < 3; ++zoomStep) {
        CUltraGraphDataArray edges(0x20D0F0, 1);
        for (int x = view.plotLeft(); x < view.plotRight(); ++x) {
            const double end = view.columnEndTime(x);
            edges.add({end, x % 2 ? 90.0 : 10.0});
            edges.add({std::nextafter(end, 1e300), x % 3 ? 60.0 : 30.0});
        }
        for (const int lineWidth : {1, 3}) {
            CUltraGraphStyle style;
            style.lineWidth = lineWidth;
            EXPECT_EQ(
                differingPixels(render(view, {edges}, style, CUltraGraphRenderer::Mode::EveryPoint, 1.0),
                                render(view, {edges}, style, CUltraGraphRenderer::Mode::Reduced, 1.0)),
                0)
                << "zoom step " << zoomStep << ", pen " << lineWidth;
        }
        view.zoomIn();
    }
}

TEST(GraphRender, ReductionKeepsAFewPointsPerColumn) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    view.setValueRange(-100, 300);
    const CUltraGraphDataArray s = noisySeries(0xFF, 86400, first, first + 1.0, 3);
    CUltraGraphRenderer::SeriesPath path;
    CUltraGraphRenderer::buildPath(view, s, {.mode = CUltraGraphRenderer::Mode::Reduced, .keepJoins = true},
                                   path);
    EXPECT_LE(path.line.size(), std::size_t(6 * (view.plotWidth() + 1)));
    EXPECT_GT(path.line.size(), std::size_t(view.plotWidth()));
}

TEST(GraphRender, VisibleRangeFindsTheWindowByTime) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    CUltraGraphDataArray s(0xFF, 1);
    for (int i = 0; i < 1000; ++i)
        s.add({first + i / 999.0, 1.0});
    view.setZoomScroll(0.5, -0.25); // the middle half of the day
    const auto [b, e] = CUltraGraphRenderer::visibleRange(view, s);
    for (std::size_t i = 0; i < 1000; ++i) {
        const int x = view.timeToX(s.points()[i].time);
        EXPECT_EQ(i >= b && i < e, x >= view.plotLeft() && x <= view.plotRight()) << i;
    }
    // a series out of time order is walked whole, and draws the same either way
    CUltraGraphDataArray shuffled(0xFF00, 1);
    for (int i = 0; i < 1000; ++i)
        shuffled.add({first + ((i * 37) % 1000) / 999.0, double(i % 13)});
    EXPECT_FALSE(shuffled.timeOrdered());
    EXPECT_EQ(CUltraGraphRenderer::visibleRange(view, shuffled),
              std::make_pair(std::size_t(0), std::size_t(1000)));
    view.setValueRange(0, 13);
    CUltraGraphStyle style;
    EXPECT_EQ(differingPixels(render(view, {shuffled}, style, CUltraGraphRenderer::Mode::EveryPoint, 1.0),
                              render(view, {shuffled}, style, CUltraGraphRenderer::Mode::Reduced, 1.0)),
              0);
}

int pixelsOf(const QImage& image, std::uint32_t colour) {
    const QRgb want = toQColor(colour).rgb();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == want;
    return n;
}

TEST(GraphRender, LonePointShowsAMarker) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    view.setValueRange(0, 10);
    CUltraGraphDataArray one(0xFF00FF, 1);
    one.add({first + 0.5, 5.0});
    CUltraGraphStyle style; // markers off
    const QImage image = render(view, {one}, style, CUltraGraphRenderer::Mode::Reduced, 1.0);
    EXPECT_GE(pixelsOf(image, 0xFF00FF), 20); // a 6-pixel disc, not a dot
}

TEST(GraphRender, FiveThousandPointsMakeOneUnbrokenLine) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    view.setValueRange(0, 10);
    CUltraGraphDataArray s(0x00FFFF, 1);
    for (int i = 0; i < 5000; ++i)
        s.add({first + i / 4999.0, 5.0 + 4.0 * ((i / 50) % 2)});
    CUltraGraphStyle style;
    style.gridX = style.gridY = false;
    const QImage image = render(view, {s}, style, CUltraGraphRenderer::Mode::Reduced, 1.0);
    const QRgb want = toQColor(0x00FFFF).rgb();
    for (int x = view.plotLeft(); x <= view.plotRight(); ++x) {
        bool hit = false;
        for (int y = view.plotTop(); y <= view.plotBottom() && !hit; ++y)
            hit = image.pixel(x, y) == want;
        EXPECT_TRUE(hit) << "gap at column " << x;
    }
}

TEST(GraphRender, HiddenSeriesIsNotDrawn) {
    const double first = 45000.0;
    CUltraGraphView view = viewFor(first, first + 1.0);
    view.setValueRange(0, 10);
    CUltraGraphDataArray s(0xFF00FF, 0);
    s.add({first + 0.2, 5.0});
    s.add({first + 0.8, 6.0});
    EXPECT_EQ(
        pixelsOf(render(view, {s}, CUltraGraphStyle{}, CUltraGraphRenderer::Mode::Reduced, 1.0), 0xFF00FF),
        0);
}

} // namespace
