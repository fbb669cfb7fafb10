// The database viewer on a day of one-second rows (86,400), on a day of 1,000,000 rows (two
// loggers, or a short period) and on a month of one-second rows in one file (30 days, 2,592,000
// rows, shown whole), five series each.
//
//   first picture: from opening the file to the chart body drawn with five series, through the
//                  chart pipeline alone (one read of five columns, points, range, drawing) and
//                  through the viewer window (open, five quantities chosen, one refresh);
//   memory:        peak resident memory of this process while the window opens and refreshes;
//   reference:     the engine's own read of the same rows: the range query (time, event, five
//                  columns, device_errors, in time order) stepped through the C API on a plain
//                  read-only connection in this process, and the same in stored order (no sort);
//                  and the sqlite3 tool reading the same, all in the same run.
//
// The chart's redraw at every zoom step has a bench of its own, vx_chart_bench (bench/chart).
//
// Usage: vx_viewer_bench [--rounds N] [--only day|million|month]  (offscreen; prints figures)
//        vx_viewer_bench --make-file PATH [--rows N] [--days N]     writes a day file only
//        vx_viewer_bench --help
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
#include <QCommandLineParser>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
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
// per row would take minutes here). `rows` rows spread evenly over `days` days up to the end of kDay,
// in time order.
bool makeDayFile(const QString& path, int rows, int days = 1) {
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
        const QDateTime midnight(kDay.addDays(1 - days), QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            const qint64 second = qint64(i) * 86400 * days / rows;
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

// The days a file of `days` days holds: from its first to kDay.
QDate firstDay(int days) {
    return kDay.addDays(1 - days);
}

// The chart pipeline without the window: one read, points, range and the drawn body.
double pipelineSeconds(const QString& path, CSettings& settings, int days) {
    QElapsedTimer timer;
    timer.start();
    CMeasureDb db;
    db.setPath(path);
    db.open(false);
    db.checkTable(false);
    CUltraGraph chart(settings);
    chart.resize(1100, 420);
    chart.SetTimeRange(DayCount::fromDate(firstDay(days)), DayCount::fromDate(kDay) + 86399.0 / 86400);
    SeriesRead read(columnList(), true);
    read.run(db, firstDay(days), kDay);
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

// The viewer window: open the file, choose five quantities and the file's days without reading, then
// one refresh.
WindowRun windowRun(const QString& folder, CSettings& settings, std::size_t rows, int days) {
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
    {
        const QSignalBlocker quiet(viewer.fromDate());
        viewer.fromDate()->setDate(firstDay(days));
    }
    viewer.onRefresh();
    run.refresh = timer.nsecsElapsed() / 1e9 - run.open;
    run.peakMb = peakMb();
    if (viewer.chart()->series(4).points().size() != rows)
        std::printf("warning: the viewer shows %zu points in series 5, not %zu\n",
                    viewer.chart()->series(4).points().size(), rows);
    return run;
}

// Keeps the engine reference's values alive, so that the compiler cannot leave the reads out.
volatile double g_sink = 0.0;

// The engine's own read of the rows: `sql` stepped on a plain read-only connection, each value taken
// as the viewer takes it (the time and event as text, the rest as numbers), nothing kept.
double engineSeconds(const QString& path, const QByteArray& sql) {
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    double sink = 0.0;
    bool done = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) == SQLITE_OK) {
        const int columns = sqlite3_column_count(statement);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            for (int c = 0; c < 2; ++c)
                sink += sqlite3_column_text(statement, c) ? sqlite3_column_bytes(statement, c) : 0;
            for (int c = 2; c < columns; ++c)
                if (sqlite3_column_type(statement, c) != SQLITE_NULL)
                    sink += sqlite3_column_double(statement, c);
        }
        done = rc == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    g_sink = g_sink + sink;
    return done ? timer.nsecsElapsed() / 1e9 : -1.0;
}

void loadLine() {
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average (1, 5, 15 min): %s", load.readAll().constData());
}

// The viewer's range query over the file's days, as the viewer asks it of the engine, and the same
// sorted by time.
QByteArray rangeQuery(int days, bool sorted) {
    return QStringLiteral("SELECT Time, Event, phacur, phbcur, phccur, lnavol, freq, device_errors FROM "
                          "VX742_table WHERE Time >= '%1 00:00:00' AND Time < '%2 00:00:00'%3;")
        .arg(firstDay(days).toString(Qt::ISODate), kDay.addDays(1).toString(Qt::ISODate),
             sorted ? QStringLiteral(" ORDER BY Time ASC") : QString())
        .toUtf8();
}

struct BenchFile {
    const char* label;
    int rows;
    int days;
    double peakGoalMb; // 0: none
};

void benchFile(const BenchFile& file, int rounds, const QString& folder, CSettings& settings) {
    const QString path = folder + "/VX742_db(07032024).mdb";
    QFile::remove(path);
    if (!makeDayFile(path, file.rows, file.days)) {
        std::printf("could not make the %s file\n", file.label);
        return;
    }
    const QByteArray sorted = rangeQuery(file.days, true), stored = rangeQuery(file.days, false);
    std::vector<double> tool, toolStored, engine, engineSorted, pipeline, window, open, refresh;
    double toolPeak = 0.0, windowPeak = 0.0;
    for (int r = 0; r < rounds; ++r) {
        const ToolRun t = runTool(path, sorted.constData());
        tool.push_back(t.seconds);
        toolPeak = std::max(toolPeak, t.peakMb);
        toolStored.push_back(runTool(path, stored.constData()).seconds);
        engine.push_back(engineSeconds(path, stored));
        engineSorted.push_back(engineSeconds(path, sorted));
        pipeline.push_back(pipelineSeconds(path, settings, file.days));
        const WindowRun w = windowRun(folder, settings, std::size_t(file.rows), file.days);
        window.push_back(w.open + w.refresh);
        open.push_back(w.open);
        refresh.push_back(w.refresh);
        windowPeak = std::max(windowPeak, w.peakMb);
    }
    const double toolS = median(tool), storedS = median(toolStored), engineS = median(engine),
                 sortedS = median(engineSorted), pipelineS = median(pipeline), windowS = median(window);

    std::printf("\n== %s file: %d rows over %d day(s), five series, median of %d rounds\n", file.label,
                file.rows, file.days, rounds);
    std::printf("%-52s %9s %7s %s\n", "", "ms", "ratio", "goal");
    std::printf("%-52s %9.1f %7s\n", "sqlite3 tool, 5 columns + time/event/errors, sorted", toolS * 1e3,
                "1.00");
    std::printf("%-52s %9.1f %7.2f\n", "sqlite3 tool, the same in stored order (no sort)", storedS * 1e3,
                storedS / toolS);
    std::printf("%-52s %9.1f %7.2f\n", "engine read, the same query through the C API", sortedS * 1e3,
                sortedS / toolS);
    std::printf("%-52s %9.1f %7.2f\n", "engine read, the same in stored order (no sort)", engineS * 1e3,
                engineS / toolS);
    std::printf("%-52s %9.1f %7.2f\n", "first picture, chart pipeline", pipelineS * 1e3, pipelineS / toolS);
    std::printf("%-52s %9.1f %7.2f %s\n", "first picture, viewer window (open + refresh)", windowS * 1e3,
                windowS / toolS, "<= 1.0");
    std::printf("%-52s %9.1f\n", "  of which open (facts, error list)", median(open) * 1e3);
    std::printf("%-52s %9.1f\n", "  of which refresh", median(refresh) * 1e3);
    std::printf("first picture / engine read: %.2f  (goal <= 1.2; / the engine's stored-order read: %.2f)\n",
                windowS / sortedS, windowS / engineS);
    std::printf("%-52s %9.1f MB  (sqlite3 tool: %.1f MB)", "peak resident memory, viewer window", windowPeak,
                toolPeak);
    std::printf(file.peakGoalMb > 0.0 ? "  goal <= %.0f MB\n" : "\n", file.peakGoalMb);
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "The database viewer's first picture and memory on a day, a million-row day and a month of rows, "
        "beside the engine's own read and the sqlite3 tool. Prints figures; never fails on them.");
    parser.addHelpOption();
    const QCommandLineOption roundsOption("rounds", "Rounds on the day file (half as many on the others).",
                                          "N", "7");
    const QCommandLineOption onlyOption("only", "Only this file: day, million or month.", "file");
    const QCommandLineOption makeFileOption("make-file", "Write a day file at PATH and stop.", "PATH");
    const QCommandLineOption rowsOption("rows", "Rows of the file --make-file writes.", "N", "86400");
    const QCommandLineOption daysOption("days", "Days those rows spread over, up to 7 March 2024.", "N", "1");
    parser.addOptions({roundsOption, onlyOption, makeFileOption, rowsOption, daysOption});
    parser.process(app); // an unknown option stops here with a message, --help with the help
    const auto positive = [&](const QCommandLineOption& option) {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < 1) {
            std::fprintf(stderr, "--%s wants a whole number of at least 1, not \"%s\"\n",
                         qUtf8Printable(option.names().front()), qUtf8Printable(parser.value(option)));
            std::exit(2);
        }
        return value;
    };
    const int rounds = positive(roundsOption), makeRows = positive(rowsOption),
              makeDays = positive(daysOption);
    const QString only = parser.value(onlyOption);
    if (!parser.positionalArguments().isEmpty() ||
        !(only.isEmpty() || only == "day" || only == "million" || only == "month")) {
        std::fprintf(stderr, "%s", qUtf8Printable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(makeFileOption)) // leaves a day file for other tools, and stops
        return makeDayFile(parser.value(makeFileOption), makeRows, makeDays) ? 0 : 1;
    VxMessageHookScope silent([](const QString& text, const QString&, VxButtons) {
        std::printf("message: %s\n", qUtf8Printable(text));
        return VxAnswer::Ok;
    });

    QTemporaryDir dir;
    CSettings settings(dir.filePath("settings.ini"));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    sched_getaffinity(0, sizeof cpus, &cpus);
    std::printf("cpus available to this run: %d; ", CPU_COUNT(&cpus));
    loadLine();
    if (only.isEmpty() || only == "day")
        benchFile({"day", 86400, 1, 0.0}, rounds, dir.path(), settings);
    if (only.isEmpty() || only == "million")
        benchFile({"million-row", 1000000, 1, 140.0}, std::max(1, rounds / 2), dir.path(), settings);
    if (only.isEmpty() || only == "month")
        benchFile({"month", 30 * 86400, 30, 400.0}, std::max(1, rounds / 2), dir.path(), settings);
    std::printf("\n");
    loadLine();
    return 0;
}
