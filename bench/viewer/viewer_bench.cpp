// The database viewer on a day of one-second rows (86,400) and on a day of 1,000,000 rows (two
// loggers, or a short period), five series each.
//
//   first picture: from opening the file to the chart body drawn with five series, through the
//                  chart pipeline alone (one read of five columns, points, range, drawing) and
//                  through the viewer window (open, five quantities chosen, one refresh);
//   redraw:        the chart redrawn at every zoom step from the whole day down to the last one, and a
//                  scroll step there, beside the same chart holding one point per pixel column of
//                  the window shown;
//   memory:        peak resident memory of this process while the window opens and refreshes;
//   reference:     the sqlite3 tool reading the same five columns with their times, in time order
//                  (and in stored order, which needs no sort), in the same run;
//   processors:    before and after the redraws, one redraw on one thread pinned to each processor
//                  the run may use, so that a host slowing some of them shows beside the ratios.
//
// Usage: vx_viewer_bench [--rounds N] [--only day|million] [--redraws-only] [--workers N]
//                                                 (offscreen; prints figures, never fails)
//        --workers N: threads that build the series' lines while the axes are painted (0: none)
//        vx_viewer_bench --make-file PATH [--rows N]          writes a day file only
#include "chart/ui/graph_path_jobs.h"
#include "chart/ui/ultra_graph.h"
#include "core/settings.h"
#include "database/store/db_time.h"
#include "database/store/measure_db.h"
#include "database/store/sqlite_handle.h"
#include "database/ui/db_dialog.h"
#include "database/viewer_model/viewer_model.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const kColumns[5] = {"phacur", "phbcur", "phccur", "lnavol", "freq"};
const QDate kDay(2024, 3, 7);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The file is made with CMeasureDb; its rows go in through one transaction (the logger's one commit
// per row would take minutes here). `rows` rows spread evenly over the day, in time order.
bool makeDayFile(const QString& path, int rows) {
    {
        CMeasureDb db;
        if (!db.setPath(path) || db.open(true) != 0 || db.checkTable(true) != 0)
            return false;
    }
    try {
        SqliteConnection connection(path, SQLITE_OPEN_READWRITE);
        SqliteTransaction transaction(connection);
        SqliteStatement insert = connection.prepare(
            "INSERT INTO VX742_table (Time, Event, phacur, phbcur, phccur, lnavol, freq, device_errors)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        const QDateTime midnight(kDay, QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            const qint64 second = qint64(i) * 86400 / rows;
            insert.bindText(1, DbTime::toText(midnight.addSecs(second)));
            insert.bindText(2, i == 0 ? "EVENT_START" : (i == rows - 1 ? "EVENT_STOP" : ""));
            const double wave = std::sin(second / 2000.0);
            insert.bindDouble(3, 100 + 20 * wave + (i % 13) * 0.1);
            insert.bindDouble(4, 98 + 21 * wave + (i % 7) * 0.1);
            insert.bindDouble(5, 101 + 19 * wave + (i % 11) * 0.1);
            insert.bindInt64(6, 380 + i % 9);
            insert.bindDouble(7, 50.0 + (i % 5 - 2) * 0.1);
            insert.bindInt64(8, (second / 3600) % 3 == 0 ? 0 : 5);
            insert.step();
            insert.reset();
        }
        transaction.commit();
    } catch (const SqliteError&) {
        return false;
    }
    return true;
}

struct ToolRun {
    double seconds = -1.0;
    double peakMb = 0.0;
};

// The sqlite3 tool with its output thrown away. Its peak memory comes from /usr/bin/time, which
// starts it from its own small process: a child of this one would be charged this one's memory.
ToolRun runTool(const QString& path, const char* sql) {
    const QByteArray file = path.toLocal8Bit();
    const QByteArray report = (path + ".peak").toLocal8Bit();
    const bool withTime = QFile::exists("/usr/bin/time");
    std::vector<char*> argv;
    if (withTime)
        for (const char* a : {"/usr/bin/time", "-f", "%M", "-o"})
            argv.push_back(const_cast<char*>(a));
    if (withTime)
        argv.push_back(const_cast<char*>(report.constData()));
    for (const char* a : {"sqlite3", file.constData(), sql})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ToolRun run;
    if (posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            run.seconds = timer.nsecsElapsed() / 1e9;
            QFile peak(QString::fromLocal8Bit(report));
            if (withTime && peak.open(QIODevice::ReadOnly))
                run.peakMb = peak.readAll().trimmed().toDouble() / 1024.0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Peak resident memory of this process since the last reset, in MB.
void resetPeak() {
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
double peakMb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0.0;
}

QStringList columnList() {
    QStringList columns;
    for (const char* c : kColumns)
        columns << c;
    return columns;
}

// The chart pipeline without the window: one read, points, range and the drawn body.
double pipelineSeconds(const QString& path, CSettings& settings) {
    QElapsedTimer timer;
    timer.start();
    CMeasureDb db;
    db.setPath(path);
    db.open(false);
    db.checkTable(false);
    CUltraGraph chart(settings);
    chart.resize(1100, 420);
    chart.SetTimeRange(DayCount::fromDate(kDay), DayCount::fromDate(kDay) + 86399.0 / 86400);
    SeriesRead read(columnList(), true);
    read.run(db, kDay, kDay);
    for (int s = 0; s < 5; ++s) {
        chart.AddSeries(0xFFu << (s * 4), 1);
        chart.SetSeriesPoints(s, std::move(read.points[std::size_t(s)]));
    }
    chart.RecalcRange(true);
    return timer.nsecsElapsed() / 1e9;
}

struct WindowRun {
    double open = 0.0, refresh = 0.0, peakMb = 0.0;
};

// The viewer window: open the file, choose five quantities without reading, then one refresh.
WindowRun windowRun(const QString& folder, CSettings& settings, std::size_t rows) {
    settings.set_db_new_path(folder);
    CDBDialog viewer(settings);
    viewer.resize(1100, 800);
    viewer.show();
    QApplication::processEvents();
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    viewer.openFileRow(0);
    WindowRun run;
    run.open = timer.nsecsElapsed() / 1e9;
    for (int s = 0; s < 5; ++s) {
        QComboBox* list = viewer.seriesList(s);
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(CMeasureDb::columnIndex(kColumns[s]) - 1);
    }
    viewer.onRefresh();
    run.refresh = timer.nsecsElapsed() / 1e9 - run.open;
    run.peakMb = peakMb();
    if (viewer.chart()->series(4).points().size() != rows)
        std::printf("warning: the viewer shows %zu points in series 5, not %zu\n",
                    viewer.chart()->series(4).points().size(), rows);
    return run;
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
            t->push_back(timer.nsecsElapsed() / 1e9);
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
    for (int s = 0; s < 5; ++s) {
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
            t.push_back(timer.nsecsElapsed() / 1e6);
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
        c->SetTimeRange(first, first + 86399.0 / 86400);
        for (int s = 0; s < 5; ++s)
            c->AddSeries(0xFFu << (s * 4), 1);
    }
    for (int s = 0; s < 5; ++s) {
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
        RedrawRow row{step, columns, count * span / columns, 0, 0, 0, 0};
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

// The series as the viewer reads them.
std::vector<std::vector<CUltraGraphData>> seriesOf(const QString& path) {
    CMeasureDb db;
    db.setPath(path);
    db.open(false);
    SeriesRead read(columnList(), false);
    read.run(db, kDay, kDay);
    return std::move(read.points);
}

void printRedraws(const char* label, const std::vector<RedrawRow>& rows, const std::string& speeds) {
    std::printf(
        "\n%s file, redraw by zoom step (plot %d px wide): five full series vs one point per column, ms\n",
        label, rows.empty() ? 0 : rows.front().columns);
    std::printf("%5s %12s %9s %9s %7s %9s %9s %7s\n", "step", "pts/column", "redraw", "1/column", "ratio",
                "scroll", "1/column", "ratio");
    double worst = 0.0;
    for (const RedrawRow& r : rows) {
        std::printf("%5d %12.1f %9.3f %9.3f %7.2f", r.step, r.pointsPerColumn, r.redraw * 1e3,
                    r.redrawSparse * 1e3, r.redraw / r.redrawSparse);
        worst = std::max(worst, r.redraw / r.redrawSparse);
        if (r.step == 0) { // the whole day does not scroll: both scroll steps do nothing there
            std::printf(" %9s %9s %7s\n", "-", "-", "-");
            continue;
        }
        std::printf(" %9.3f %9.3f %7.2f\n", r.scroll * 1e3, r.scrollSparse * 1e3, r.scroll / r.scrollSparse);
        worst = std::max(worst, r.scroll / r.scrollSparse);
    }
    std::printf("worst redraw ratio over %zu zoom steps: %.2f (goal <= 1.2)\n", rows.size(), worst);
    std::printf("%s", speeds.c_str());
}

void benchFile(const char* label, int rowsWanted, int rounds, const QString& folder, CSettings& settings,
               bool redrawsOnly) {
    const QString path = folder + "/VX742_db(07032024).mdb";
    QFile::remove(path);
    if (!makeDayFile(path, rowsWanted)) {
        std::printf("could not make the %s file\n", label);
        return;
    }
    const QByteArray sorted =
        "SELECT Time, Event, phacur, phbcur, phccur, lnavol, freq, device_errors FROM VX742_table "
        "WHERE Time >= '2024-03-07 00:00:00' AND Time < '2024-03-08 00:00:00' ORDER BY Time ASC;";
    const QByteArray stored =
        "SELECT Time, Event, phacur, phbcur, phccur, lnavol, freq, device_errors FROM VX742_table "
        "WHERE Time >= '2024-03-07 00:00:00' AND Time < '2024-03-08 00:00:00';";
    std::vector<double> tool, toolStored, pipeline, window, open, refresh;
    double toolPeak = 0.0, windowPeak = 0.0;
    for (int r = 0; r < (redrawsOnly ? 0 : rounds); ++r) {
        const ToolRun t = runTool(path, sorted.constData());
        tool.push_back(t.seconds);
        toolPeak = std::max(toolPeak, t.peakMb);
        toolStored.push_back(runTool(path, stored.constData()).seconds);
        pipeline.push_back(pipelineSeconds(path, settings));
        const WindowRun w = windowRun(folder, settings, std::size_t(rowsWanted));
        window.push_back(w.open + w.refresh);
        open.push_back(w.open);
        refresh.push_back(w.refresh);
        windowPeak = std::max(windowPeak, w.peakMb);
    }
    std::string speeds;
    const std::vector<RedrawRow> rows = redraws(settings, seriesOf(path), std::max(5, rounds * 3), &speeds);
    if (redrawsOnly) {
        printRedraws(label, rows, speeds);
        return;
    }
    const double toolS = median(tool), storedS = median(toolStored), pipelineS = median(pipeline),
                 windowS = median(window);

    std::printf("\n== %s file: %d rows, five series, median of %d rounds\n", label, rowsWanted, rounds);
    std::printf("%-52s %9s %7s %s\n", "", "ms", "ratio", "goal");
    std::printf("%-52s %9.1f %7s\n", "sqlite3 tool, 5 columns + time/event/errors, sorted", toolS * 1e3,
                "1.00");
    std::printf("%-52s %9.1f %7.2f\n", "sqlite3 tool, the same in stored order (no sort)", storedS * 1e3,
                storedS / toolS);
    std::printf("%-52s %9.1f %7.2f\n", "first picture, chart pipeline", pipelineS * 1e3, pipelineS / toolS);
    std::printf("%-52s %9.1f %7.2f %s\n", "first picture, viewer window (open + refresh)", windowS * 1e3,
                windowS / toolS, "<= 1.3");
    std::printf("%-52s %9.1f\n", "  of which open (facts, error list)", median(open) * 1e3);
    std::printf("%-52s %9.1f %7s %s\n", "  of which refresh", median(refresh) * 1e3, "",
                rowsWanted >= 1000000 ? "<= 2000 ms" : "");
    std::printf("%-52s %9.1f MB  (sqlite3 tool: %.1f MB)%s\n", "peak resident memory, viewer window",
                windowPeak, toolPeak, rowsWanted >= 1000000 ? "  goal <= 200 MB" : "");
    printRedraws(label, rows, speeds);
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 7;
    int makeRows = 86400;
    QByteArray only;
    bool redrawsOnly = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--rows")
            makeRows = std::max(1, atoi(argv[i + 1]));
        if (QByteArray(argv[i]) == "--only")
            only = argv[i + 1];
        if (QByteArray(argv[i]) == "--workers")
            CSeriesPathJobs::setWorkers(atoi(argv[i + 1]));
    }
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--redraws-only")
            redrawsOnly = true;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--make-file") // leaves a day file for other tools, and stops
            return makeDayFile(QString::fromLocal8Bit(argv[i + 1]), makeRows) ? 0 : 1;
    VxMessageHookScope silent([](const QString& text, const QString&, VxButtons) {
        std::printf("message: %s\n", qUtf8Printable(text));
        return VxAnswer::Ok;
    });

    QTemporaryDir dir;
    CSettings settings(dir.filePath("settings.ini"));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("cpus available to this run: %d; chart workers: %d; ", CPU_COUNT(&cpus),
                CSeriesPathJobs::workers());
    loadLine();
    if (only.isEmpty() || only == "day")
        benchFile("day", 86400, rounds, dir.path(), settings, redrawsOnly);
    if (only.isEmpty() || only == "million")
        benchFile("million-row", 1000000, std::max(1, rounds / 2), dir.path(), settings, redrawsOnly);
    std::printf("\n");
    loadLine();
    return 0;
}
