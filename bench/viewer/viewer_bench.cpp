// A day of one-second rows (86,400) shown as five series in the database viewer.
//
//   first picture: from opening the file to the chart body drawn with five series, through the
//                  viewer window (open, five quantities chosen, one refresh) and through the chart
//                  pipeline alone (five column reads, points, range, drawing);
//   redraw:        one zoom step and one scroll step of the chart with the five series, beside
//                  the same chart holding one point per pixel column;
//   reference:     the sqlite3 tool reading the same five columns with their times in time order.
//
// Usage: vx_viewer_bench [--rounds N]   (offscreen; prints figures, never fails on them)
//        vx_viewer_bench --make-file PATH   writes the day file only
#include "db_dialog.h"
#include "db_time.h"
#include "measure_db.h"
#include "settings.h"
#include "sqlite_handle.h"
#include "ultra_graph.h"
#include "viewer_model.h"
#include "vxmsg.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

const char* const kColumns[5] = {"phacur", "phbcur", "phccur", "lnavol", "freq"};
constexpr int kRows = 86400;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The file is made with CMeasureDb; its rows go in through one transaction, as a day of logging
// would leave them (the logger's one-commit-per-row would take minutes here).
bool makeDayFile(const QString& path) {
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
        const QDateTime midnight(QDate(2024, 3, 7), QTime(0, 0));
        for (int i = 0; i < kRows; ++i) {
            insert.bindText(1, DbTime::toText(midnight.addSecs(i)));
            insert.bindText(2, i == 0 ? "EVENT_START" : (i == kRows - 1 ? "EVENT_STOP" : ""));
            const double wave = std::sin(i / 2000.0);
            insert.bindDouble(3, 100 + 20 * wave + (i % 13) * 0.1);
            insert.bindDouble(4, 98 + 21 * wave + (i % 7) * 0.1);
            insert.bindDouble(5, 101 + 19 * wave + (i % 11) * 0.1);
            insert.bindInt64(6, 380 + i % 9);
            insert.bindDouble(7, 50.0 + (i % 5 - 2) * 0.1);
            insert.bindInt64(8, (i / 3600) % 3 == 0 ? 0 : 5);
            insert.step();
            insert.reset();
        }
        transaction.commit();
    } catch (const SqliteError&) {
        return false;
    }
    return true;
}

double sqliteToolSeconds(const QString& path) {
    QProcess tool;
    tool.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    tool.start("sqlite3", {path, "SELECT Time, Event, phacur, phbcur, phccur, lnavol, freq FROM VX742_table "
                                 "ORDER BY Time ASC;"});
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return -1.0;
    return timer.nsecsElapsed() / 1e9;
}

// The chart pipeline without the window: reads, points, range and the drawn body.
double pipelineSeconds(const QString& path, CSettings& settings) {
    QElapsedTimer timer;
    timer.start();
    CMeasureDb db;
    db.setPath(path);
    db.open(false);
    db.checkTable(false);
    CUltraGraph chart(settings);
    chart.resize(1100, 420);
    const QDate day(2024, 3, 7);
    chart.SetTimeRange(OleTime::fromDate(day), OleTime::fromDate(day) + 86399.0 / 86400);
    QStringList columns;
    for (const char* c : kColumns)
        columns << c;
    std::vector<std::vector<CDbSample>> rows;
    db.readRange(columns, day, day, rows);
    for (int s = 0; s < 5; ++s) {
        chart.AddSeries(0xFF << (s * 4), 1);
        for (const CUltraGraphData& p : seriesPoints(rows[std::size_t(s)]))
            chart.AddPoint(s, p);
    }
    chart.RecalcRange(true);
    return timer.nsecsElapsed() / 1e9;
}

// The viewer window: open the file, choose five quantities without reading, then one refresh.
double viewerSeconds(const QString& folder, CSettings& settings) {
    settings.set_db_new_path(folder);
    CDBDialog viewer(settings);
    viewer.resize(1100, 800);
    viewer.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    viewer.openFileRow(0);
    const double opened = timer.nsecsElapsed() / 1e9;
    for (int s = 0; s < 5; ++s) {
        QComboBox* list = viewer.seriesList(s);
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(CMeasureDb::columnIndex(kColumns[s]) - 1);
    }
    viewer.onRefresh();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (qEnvironmentVariableIsSet("VIEWER_BENCH_STEPS"))
        std::printf("open %.1f ms, refresh %.1f ms\n", opened * 1e3, (seconds - opened) * 1e3);
    if (viewer.chart()->series(4).points().size() != std::size_t(kRows))
        std::printf("warning: the viewer shows %zu points in series 5\n",
                    viewer.chart()->series(4).points().size());
    return seconds;
}

struct RedrawTimes {
    double zoom, scroll;
};

RedrawTimes redrawSeconds(CUltraGraph& chart, int rounds) {
    std::vector<double> zoom, scroll;
    for (int r = 0; r < rounds; ++r) {
        chart.ZoomReset();
        QElapsedTimer timer;
        timer.start();
        chart.ZoomIn();
        zoom.push_back(timer.nsecsElapsed() / 1e9);
        timer.restart();
        chart.ScrollLeft();
        scroll.push_back(timer.nsecsElapsed() / 1e9);
    }
    return {median(zoom), median(scroll)};
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
    VxMessageHookScope silent([](const QString& text, const QString&, VxButtons) {
        std::printf("message: %s\n", qUtf8Printable(text));
        return VxAnswer::Ok;
    });

    QTemporaryDir dir;
    const QString path = dir.filePath("VX742_db(07032024).mdb");
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--make-file") // leaves the day file for other tools, and stops
            return makeDayFile(QString::fromLocal8Bit(argv[i + 1])) ? 0 : 1;
    if (!makeDayFile(path)) {
        std::printf("could not make the day file\n");
        return 1;
    }
    CSettings settings(dir.filePath("settings.ini"));

    std::vector<double> tool, pipeline, viewer;
    for (int r = 0; r < rounds; ++r) {
        tool.push_back(sqliteToolSeconds(path));
        pipeline.push_back(pipelineSeconds(path, settings));
        viewer.push_back(viewerSeconds(dir.path(), settings));
    }
    const double toolS = median(tool), pipelineS = median(pipeline), viewerS = median(viewer);

    // Redraw: five day-long series against one point per pixel column.
    CUltraGraph full(settings), sparse(settings);
    for (CUltraGraph* c : {&full, &sparse}) {
        c->resize(1100, 420);
        c->SetTimeRange(45000.0, 45000.0 + 86399.0 / 86400);
        for (int s = 0; s < 5; ++s)
            c->AddSeries(0xFF << (s * 4), 1);
    }
    full.Redraw(false);
    const int columns = full.view().plotWidth();
    for (int s = 0; s < 5; ++s) {
        for (int i = 0; i < kRows; ++i)
            full.AddPoint(s, {45000.0 + i / 86400.0, 100 + 20 * std::sin(i / 2000.0 + s) + (i % 13) * 0.1});
        for (int i = 0; i <= columns; ++i)
            sparse.AddPoint(s, {45000.0 + double(i) / columns, 100 + 20 * std::sin(i * 43.0 / 2000.0 + s)});
    }
    full.RecalcRange(true);
    sparse.RecalcRange(true);
    const RedrawTimes fullT = redrawSeconds(full, rounds * 3);
    const RedrawTimes sparseT = redrawSeconds(sparse, rounds * 3);

    std::printf("rows %d, five series, plot %d px wide, median of %d rounds\n", kRows, columns, rounds);
    std::printf("sqlite3 tool, five columns + times in time order: %8.1f ms\n", toolS * 1e3);
    std::printf("first picture, chart pipeline:                    %8.1f ms  ratio %.2f (goal <= 2)\n",
                pipelineS * 1e3, pipelineS / toolS);
    std::printf("first picture, viewer window (open + refresh):    %8.1f ms  ratio %.2f (goal <= 2)\n",
                viewerS * 1e3, viewerS / toolS);
    std::printf(
        "zoom redraw:   %6.2f ms, one point per column %6.2f ms, ratio %.2f (goal ~1), vs sqlite3 %.3f\n",
        fullT.zoom * 1e3, sparseT.zoom * 1e3, fullT.zoom / sparseT.zoom, fullT.zoom / toolS);
    std::printf(
        "scroll redraw: %6.2f ms, one point per column %6.2f ms, ratio %.2f (goal ~1), vs sqlite3 %.3f\n",
        fullT.scroll * 1e3, sparseT.scroll * 1e3, fullT.scroll / sparseT.scroll, fullT.scroll / toolS);
    return 0;
}
