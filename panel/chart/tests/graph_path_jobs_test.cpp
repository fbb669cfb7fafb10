// Series paths built on worker threads while the drawing thread paints the axes: the same paths and
// the same pictures as built on the drawing thread alone, picture after picture, while series grow,
// hide and come back between pictures. Run under ThreadSanitizer as well.
#include "chart/ui/graph_path_jobs.h"

#include "core/day_count.h"
#include "wait_until.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace {

constexpr double kFirst = 45000.0;

// One second of a day as a time.
double at(int second) {
    return kFirst + DayCount::fromSeconds(second);
}

// Ten series, more than a batch holds at first: one-second rows (three with the same times, and one
// with as many points, a few of them half a second later), a busy logger whose thin lines are drawn
// from its outline, a sparse one, a hidden one and an empty one among them.
std::vector<CUltraGraphDataArray> someSeries() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-6.0, 6.0);
    std::vector<CUltraGraphDataArray> series;
    for (int s = 0; s < 10; ++s)
        series.emplace_back(0x203040u * std::uint32_t(s + 1), 1);
    for (int i = 0; i < 86400; ++i)
        for (int s : {0, 1, 5})
            series[std::size_t(s)].add(
                {at(i), 30.0 * s + 20.0 * std::sin(i / (900.0 + 300 * s)) + jitter(rng)});
    for (int i = 40000; i < 47200; ++i)
        for (int k = 0; k < 12; ++k)
            series[2].add({at(i), 50.0 + 15.0 * std::cos(i / 500.0) + jitter(rng)});
    for (int i = 0; i < 86400; i += 97)
        series[3].add({at(i), jitter(rng) * 10});
    for (int i = 0; i < 86400; i += 3)
        series[4].add({at(i), 70.0 + jitter(rng)});
    series[4].setVisible(0);
    for (int i = 0; i < 20000; ++i)
        series[6].add({at(i * 4), 10.0 + (i % 50)});
    series[7].add({at(100), 5.0}); // a single point: a marker
    // series[8] stays empty
    for (int i = 0; i < 86400; ++i)
        series[9].add(
            {at(i) + (i % 7 == 3 ? DayCount::fromSeconds(0.5) : 0.0), 60.0 + 20.0 * std::sin(i / 700.0)});
    return series;
}

CUltraGraphView viewOf(const std::vector<CUltraGraphDataArray>& series) {
    CUltraGraphView view;
    view.setClientSize(800, 300);
    view.setTimeRange(kFirst, at(86399));
    const CValuePyramid::Range range = CUltraGraphDataArray::chartRange(series);
    view.setValueRange(range.low, range.high);
    return view;
}

QImage picture(const CUltraGraphView& view, const std::vector<CUltraGraphDataArray>& series, int lineWidth) {
    QImage image(view.clientWidth(), view.clientHeight(), QImage::Format_RGB32);
    QPainter painter(&image);
    CUltraGraphStyle style;
    style.lineWidth = lineWidth;
    CUltraGraphRenderer::drawBody(painter, view, series, style);
    return image;
}

bool samePath(const CUltraGraphRenderer::SeriesPath& a, const CUltraGraphRenderer::SeriesPath& b) {
    return a.line == b.line && a.markers == b.markers && a.segments == b.segments && a.spans == b.spans &&
           a.columnsLeft == b.columnsLeft && a.columnRuns == b.columnRuns;
}

struct Workers {
    explicit Workers(int n) { CSeriesPathJobs::setWorkers(n); }
    ~Workers() { CSeriesPathJobs::setWorkers(before); }
    int before = CSeriesPathJobs::workers();
};

} // namespace

// Left to the workers alone, every path is the one the drawing thread builds itself.
TEST(SeriesPathJobs, PathsBuiltByWorkersAreThePathsBuiltHere) {
    const Workers workers(2);
    const std::vector<CUltraGraphDataArray> series = someSeries();
    CUltraGraphView view = viewOf(series);
    for (int step = 0; step < 4; ++step) {
        for (const bool thin : {true, false}) {
            const CSeriesPathJobs::Kind kind{CUltraGraphRenderer::Mode::Reduced, !thin, false, thin};
            CSeriesPathJobs jobs(view, series, kind);
            ASSERT_TRUE(vxtest::waitUntil([&] { return jobs.unstarted() == 0; }, std::chrono::minutes(1)))
                << "the workers left paths";
            // The series are the workers' until their paths are done.
            std::vector<CUltraGraphRenderer::SeriesPath> built;
            for (std::size_t k = 0; k < series.size(); ++k)
                built.push_back(jobs.path(k));
            for (std::size_t k = 0; k < series.size(); ++k) {
                CUltraGraphRenderer::SeriesPath here;
                if (series[k].shown())
                    CUltraGraphRenderer::buildPath(view, series[k], kind, here);
                EXPECT_TRUE(samePath(built[k], here)) << "series " << k << " zoom step " << step;
            }
        }
        view.zoomIn();
        view.scrollLeft();
    }
}

// A picture given up before it uses its paths (an exception while painting) leaves no worker on the
// series once it is gone: they may change at once.
TEST(SeriesPathJobs, GivingUpWaitsForThePathsBegun) {
    const Workers workers(2);
    std::vector<CUltraGraphDataArray> series = someSeries();
    const CUltraGraphView view = viewOf(series);
    for (int round = 0; round < 20; ++round) {
        {
            CSeriesPathJobs jobs(view, series, {CUltraGraphRenderer::Mode::Reduced, false, false, true});
            const std::size_t shown = std::size_t(std::count_if(
                series.begin(), series.end(), [](const CUltraGraphDataArray& s) { return s.shown(); }));
            ASSERT_TRUE(vxtest::waitUntil([&] { return jobs.unstarted() < shown; }, std::chrono::minutes(1)))
                << "no worker began a path";
        }
        for (CUltraGraphDataArray& s : series)
            if (!s.points().empty())
                s.add({s.points().back().time, s.points().back().value + 1.0}); // may move every point
    }
}

// Whole pictures with workers and without, while the series change between pictures the way a live
// chart and the viewer change them: points arrive, a series hides and shows again.
TEST(SeriesPathJobs, PicturesWithWorkersEqualPicturesWithout) {
    std::vector<CUltraGraphDataArray> series = someSeries();
    CUltraGraphView view = viewOf(series);
    int second = 47200;
    for (int round = 0; round < 12; ++round) {
        const int lineWidth = round % 3 == 2 ? 2 : 1;
        QImage alone, shared;
        {
            const Workers none(0);
            alone = picture(view, series, lineWidth);
        }
        {
            const Workers two(2);
            shared = picture(view, series, lineWidth);
        }
        EXPECT_TRUE(alone == shared) << "round " << round;
        for (int k = 0; k < 40; ++k, ++second) // the busy logger goes on, its last second growing
            for (int n = 0; n < 1 + k % 14; ++n)
                series[2].add({at(second / 3), 50.0 + (n * 7 + k) % 23});
        series[0].setVisible(round % 4 == 1 ? 0 : 1);
        if (round % 2)
            view.zoomIn();
        else
            view.scrollRight();
    }
}
