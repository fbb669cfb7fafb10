// The chart redrawn at every zoom step from the whole day down to the last one, and a scroll step
// there, beside the same chart holding one point per pixel column of the window shown. Two days of
// rows, five series each, made in memory as the viewer bench writes them to its day files:
//
//   day:          86,400 one-second rows;
//   million-row:  1,000,000 rows kept to the second, eleven or twelve sharing each time (two
//                 loggers, or a short period).
//
// Before and after the redraws, one redraw on one thread pinned to each processor the run may use,
// so that a host slowing some of them shows beside the ratios. Run it pinned (taskset -c 0,1) to see
// the chart on a small machine. Offscreen; prints figures, never fails.
#include "chart/ui/graph_path_jobs.h"
#include "chart/ui/ultra_graph.h"
#include "core/day_count.h"
#include "core/settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

const QDate kDay(2024, 3, 7);
constexpr int kSeries = 5;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The five series of `rows` rows spread evenly over the day, their times kept to the second.
std::vector<std::vector<CUltraGraphData>> daySeries(int rows) {
    std::vector<std::vector<CUltraGraphData>> series(kSeries);
    const double midnight = DayCount::fromDate(kDay);
    for (auto& s : series)
        s.reserve(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const qint64 second = qint64(i) * 86400 / rows;
        const double t = midnight + DayCount::fromSeconds(double(second));
        const double wave = std::sin(double(second) / 2000.0);
        series[0].push_back({t, 100 + 20 * wave + (i % 13) * 0.1});
        series[1].push_back({t, 98 + 21 * wave + (i % 7) * 0.1});
        series[2].push_back({t, 101 + 19 * wave + (i % 11) * 0.1});
        series[3].push_back({t, double(380 + i % 9)});
        series[4].push_back({t, 50.0 + (i % 5 - 2) * 0.1});
    }
    return series;
}

// Medians of two operations timed in turns, so that a change in the machine's load meets both alike.
std::pair<double, double> timedInTurns(const std::function<void()>& a, const std::function<void()>& b,
                                       int rounds) {
    std::vector<double> ta, tb;
    for (int r = 0; r < rounds; ++r)
        for (auto [f, t] : {std::pair{&a, &ta}, std::pair{&b, &tb}}) {
            QElapsedTimer timer;
            timer.start();
            (*f)();
            t->push_back(double(timer.nsecsElapsed()) / 1e9);
        }
    return {median(ta), median(tb)};
}

struct RedrawRow {
    int step;
    int columns;
    double pointsPerColumn;
    double redraw, redrawSparse, scroll, scrollSparse;
};

// One point per pixel column over [from, to], five series; two points far left of the window give
// it the value range of the full chart, so that both draw the same axes.
void fillSparse(CUltraGraph& sparse, double from, double to, int columns, double low, double high) {
    for (int s = 0; s < kSeries; ++s) {
        std::vector<CUltraGraphData> pts{{from - 2.0, low}, {from - 1.0, high}};
        for (int i = 0; i <= columns; ++i)
            pts.push_back({from + (to - from) * i / columns, 100 + 20 * std::sin(i * 43.0 / 2000.0 + s)});
        sparse.SetSeriesPoints(s, std::move(pts));
    }
}

// The same redraw on this thread alone, pinned to each processor the run may use in turn. On a virtual
// machine the host may slow some of them for minutes at a time; a ratio measured with the drawing
// thread and a worker on processors of unequal speed says more about the host than about the chart.
std::string processorSpeeds(CUltraGraph& chart, const char* when) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return {};
    const int workers = CSeriesPathJobs::workers();
    CSeriesPathJobs::setWorkers(0);
    std::vector<double> times;
    std::string line = std::string("one-thread redraw by cpu, ") + when + ", ms:";
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed))
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            continue;
        std::vector<double> t;
        for (int r = 0; r < 15; ++r) {
            QElapsedTimer timer;
            timer.start();
            chart.Redraw(true);
            t.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        times.push_back(median(t));
        line += QString::asprintf(" %d: %.3f", cpu, times.back()).toStdString();
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
    CSeriesPathJobs::setWorkers(workers);
    if (times.size() > 1) {
        const auto [fastest, slowest] = std::minmax_element(times.begin(), times.end());
        const double spread = *slowest / *fastest - 1.0;
        line += QString::asprintf(spread > 0.15 ? "  (slowest %.0f%% behind: ratios may reflect the host)"
                                                : "  (within %.0f%%)",
                                  spread * 100.0)
                    .toStdString();
    }
    return line + "\n";
}

// Every zoom step from the whole day inwards: the chart redrawn as a zoom step leaves it, and a
// scroll step left and back, beside a chart of one point per column of the same window.
std::vector<RedrawRow> redraws(CSettings& settings, const std::vector<std::vector<CUltraGraphData>>& data,
                               int rounds, std::string* speeds) {
    CUltraGraph full(settings), sparse(settings);
    const double first = data[0].front().time;
    for (CUltraGraph* c : {&full, &sparse}) {
        c->resize(1100, 420);
        c->SetTimeRange(first, first + DayCount::fromSeconds(86399));
        for (int s = 0; s < kSeries; ++s)
            c->AddSeries(0xFFu << (s * 4), 1);
    }
    for (int s = 0; s < kSeries; ++s) {
        std::vector<CUltraGraphData> copy = data[std::size_t(s)];
        full.SetSeriesPoints(s, std::move(copy));
    }
    full.RecalcRange(true);
    *speeds = processorSpeeds(full, "before");
    const std::size_t count = data[0].size();
    std::vector<RedrawRow> rows;
    for (int step = 0;; ++step) {
        const CUltraGraphView& v = full.view();
        const int columns = v.plotWidth();
        const double span = v.rightTime() - v.leftTime();
        const double stepDays = 10 * v.timeUnitsPerTick();
        fillSparse(sparse, v.leftTime() - stepDays, v.rightTime() + stepDays,
                   int(std::lround(columns * (span + 2 * stepDays) / span)), v.valueMinimum(),
                   v.valueMaximum());
        sparse.RecalcRange(false);
        RedrawRow row{step, columns, double(count) * span / columns, 0, 0, 0, 0};
        std::tie(row.redraw, row.redrawSparse) =
            timedInTurns([&] { full.Redraw(true); }, [&] { sparse.Redraw(true); }, rounds);
        // A scroll step left and one back, each a redraw.
        std::tie(row.scroll, row.scrollSparse) = timedInTurns(
            [&] {
                full.ScrollLeft();
                full.ScrollRight();
            },
            [&] {
                sparse.ScrollLeft();
                sparse.ScrollRight();
            },
            rounds);
        row.scroll /= 2;
        row.scrollSparse /= 2;
        rows.push_back(row);
        if (!full.ZoomIn())
            break;
        sparse.ZoomIn();
        if (row.pointsPerColumn < 0.5 || step > 200)
            break;
    }
    full.ZoomReset();
    *speeds += processorSpeeds(full, "after");
    return rows;
}

void loadLine() {
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average (1, 5, 15 min): %s", load.readAll().constData());
}

void printRedraws(const char* label, const std::vector<RedrawRow>& rows, const std::string& speeds) {
    std::printf("\n%s, redraw by zoom step (plot %d px wide): five full series vs one point per column, ms\n",
                label, rows.empty() ? 0 : rows.front().columns);
    std::printf("%5s %12s %9s %9s %7s %9s %9s %7s\n", "step", "pts/column", "redraw", "1/column", "ratio",
                "scroll", "1/column", "ratio");
    std::vector<double> redrawRatios, scrollRatios;
    for (const RedrawRow& r : rows) {
        redrawRatios.push_back(r.redraw / r.redrawSparse);
        std::printf("%5d %12.1f %9.3f %9.3f %7.2f", r.step, r.pointsPerColumn, r.redraw * 1e3,
                    r.redrawSparse * 1e3, redrawRatios.back());
        if (r.step == 0) { // the whole day does not scroll: both scroll steps do nothing there
            std::printf(" %9s %9s %7s\n", "-", "-", "-");
            continue;
        }
        scrollRatios.push_back(r.scroll / r.scrollSparse);
        std::printf(" %9.3f %9.3f %7.2f\n", r.scroll * 1e3, r.scrollSparse * 1e3, scrollRatios.back());
    }
    if (!redrawRatios.empty())
        std::printf("%s: redraw ratio over %zu zoom steps: worst %.2f (goal <= 1.5), median %.2f (goal <= "
                    "1.2)\n",
                    label, redrawRatios.size(), *std::max_element(redrawRatios.begin(), redrawRatios.end()),
                    median(redrawRatios));
    if (!scrollRatios.empty())
        std::printf("%s: scroll ratio: worst %.2f, median %.2f\n", label,
                    *std::max_element(scrollRatios.begin(), scrollRatios.end()), median(scrollRatios));
    std::printf("%s", speeds.c_str());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times the chart's redraw at every zoom step of a day of rows against one point per pixel "
        "column. Prints figures; never fails.");
    parser.addHelpOption();
    const QCommandLineOption roundsOption("rounds", "Redraws timed per zoom step (default 15).", "N", "15");
    const QCommandLineOption onlyOption("only", "Only the day or the million-row series.", "day|million");
    const QCommandLineOption workersOption(
        "workers", "Threads that build the series' lines while the axes are painted (0: none).", "N");
    parser.addOptions({roundsOption, onlyOption, workersOption});
    parser.process(app); // --help prints the options and stops; an unknown option stops with an error
    const QString only = parser.value(onlyOption);
    if (!only.isEmpty() && only != "day" && only != "million") {
        std::fprintf(stderr, "--only takes day or million\n");
        return 2;
    }
    bool ok = true;
    const int rounds = std::max(1, parser.value(roundsOption).toInt(&ok));
    if (!ok) {
        std::fprintf(stderr, "--rounds takes a number\n");
        return 2;
    }
    if (parser.isSet(workersOption)) {
        const int workers = parser.value(workersOption).toInt(&ok);
        if (!ok || workers < 0) {
            std::fprintf(stderr, "--workers takes a number from 0\n");
            return 2;
        }
        CSeriesPathJobs::setWorkers(workers);
    }

    QTemporaryDir dir;
    CSettings settings(dir.filePath("settings.ini"));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("cpus available to this run: %d; chart workers: %d; ", CPU_COUNT(&cpus),
                CSeriesPathJobs::workers());
    loadLine();
    const std::pair<const char*, int> files[] = {{"day", 86400}, {"million", 1000000}};
    for (const auto& [name, rows] : files) {
        if (!only.isEmpty() && only != name)
            continue;
        std::string speeds;
        const std::vector<RedrawRow> table = redraws(settings, daySeries(rows), rounds, &speeds);
        printRedraws(rows == 86400 ? "day" : "million-row", table, speeds);
    }
    std::printf("\n");
    loadLine();
    return 0;
}
