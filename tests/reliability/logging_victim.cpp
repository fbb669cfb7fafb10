// A logging process to be killed: runs the logging thread on a snapshot of its own and reports on stdout,
// with one write(2) per line, how many rows it has committed ("c N"). Row k carries the run number in
// U_AB and k in U_BC, so the file tells which rows of which run survived. Whatever the logger says goes
// to stdout as well: "m TEXT" for a message, "f" when it gives up (Failed).
//
//   vx_logging_victim FOLDER RUN [PERIOD_MS]
//   vx_shared_panel FOLDER RUN [PERIOD_MS] [--viewer SCRATCH]   (the same, built with the viewer)
//
// PERIOD_MS is the real length of one logging second: 1000 runs on the real clock, less speeds the
// logger up so that kills land inside appends more often. The process ends by itself after 120 s.
//
// vx_shared_panel with --viewer is a panel without a screen: beside the logger, the database viewer of the
// same process works on today's file over and over: open it, choose a series, refresh, back up (into the
// file's folder, as the viewer does), export CSV into SCRATCH and try to delete the file. Each finished
// cycle is reported as "v N"; anything the viewer should not have met as "x TEXT": a message other than
// the expected ones, a delete that was not refused, a CSV export with fewer lines than the rows counted
// just before it. VX_VIEWER_SKIP=delete,csv,backup leaves those steps out.
#include "core/settings.h"
#include "database/store/logger.h"
#include "session/poll_table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <memory>
#ifdef VX_VICTIM_VIEWER
#include "core/language.h"
#include "viewer_cycle.h"

#include <QApplication>
#include <QTimer>
#endif
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// One line of the report, in one write(2), whatever line breaks the text holds.
void say(QString text) {
    const QByteArray line = text.replace(u'\n', u' ').replace(u'\r', u' ').toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.constData(), std::size_t(line.size()));
}

// Called on the logging thread only.
void report(unsigned committed) {
    static unsigned reported = 0;
    if (committed <= reported)
        return;
    reported = committed;
    say(QStringLiteral("c %1").arg(committed));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER RUN [PERIOD_MS] [--viewer SCRATCH]\n", argv[0]);
        return 2;
    }
    QString scratch;
#ifdef VX_VICTIM_VIEWER
    for (int i = 3; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--viewer")
            scratch = QString::fromLocal8Bit(argv[i + 1]);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto run = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    const int periodMs = argc > 3 && argv[3][0] != '-' ? std::max(1, std::atoi(argv[3])) : 1000;

    CSettings settings;
    settings.set_db_new_path(folder);
    settings.db_dwTime = 1;
    CSnapshot snapshot;
    snapshot.firmware = 14;
    snapshot.setValue(U_AB, run);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::atomic<unsigned> begun{0};
    const QDate day = QDate::currentDate();
    LoggerClock clock;
    // Each row starts with a look at the local time; the row before it has been appended by then.
    clock.localNow = [&] {
        const unsigned row = begun.fetch_add(1) + 1;
        report(row - 1);
        snapshot.setValue(U_BC, row);
        // One day for the whole run: a new day would cost a look at the time without a row.
        return QDateTime(day, QTime::currentTime());
    };
    clock.tickMs = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        return std::int64_t(ms) * 1000 / periodMs;
    };
    // The wait for the next period follows the append of the row.
    clock.nap = [&] {
        report(begun.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, periodMs / 20)));
    };

    say(QStringLiteral("s")); // started: a killer counts its moments from here
    CDbLogger logger(snapshot, settings, clock);
    logger.onMessage = [](const QString& text) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        say(QStringLiteral("m ") + text);
    };
    logger.onStateChanged = [](LoggerState state) {
        if (state == LoggerState::Failed)
            say(QStringLiteral("f"));
    };
    // The start handshake's own time limit is the panel's business; here a slow machine must not end
    // the run before its first row.
    if (!logger.start(std::chrono::seconds(30))) {
        say(QStringLiteral("m the logging thread did not start"));
        return 1;
    }
    if (scratch.isEmpty()) {
        std::this_thread::sleep_for(std::chrono::seconds(120));
    } else {
#ifdef VX_VICTIM_VIEWER
        CLanguage::set(CLanguage::kEnglish); // the viewer's messages are told apart by their texts
        ViewerCycle viewer(settings, QDir(folder).filePath(CMeasureDb::dayFileName(day)), scratch, say);
        // Re-armed after each cycle: the cycle's own waits run the event loop.
        QTimer cycle;
        cycle.setSingleShot(true);
        QObject::connect(&cycle, &QTimer::timeout, [&] {
            viewer.run();
            cycle.start(100);
        });
        cycle.start(0);
        QTimer::singleShot(std::chrono::seconds(120), [] { QCoreApplication::quit(); });
        app.exec();
#endif
    }
    logger.stop();
    return 0;
}
