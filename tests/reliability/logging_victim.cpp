// A logging process to be killed: runs the logging thread on a snapshot of its own and reports on stdout,
// with one write(2) per line, how many rows it has committed ("c N"). Row k carries the run number in
// U_AB and k in U_BC, so the file tells which rows of which run survived.
//
//   vx_logging_victim FOLDER RUN [PERIOD_MS]
//
// PERIOD_MS is the real length of one logging second: 1000 runs on the real clock, less speeds the
// logger up so that kills land inside appends more often. The process ends by itself after 120 s.
#include "logger.h"
#include "poll_table.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Called on the logging thread only.
void report(unsigned committed) {
    static unsigned reported = 0;
    if (committed <= reported)
        return;
    reported = committed;
    const std::string line = "c " + std::to_string(committed) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER RUN [PERIOD_MS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto run = std::uint32_t(std::strtoul(argv[2], nullptr, 10));
    const int periodMs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;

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

    CDbLogger logger(snapshot, settings, clock);
    logger.onMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    if (!logger.start())
        return 1;
    std::this_thread::sleep_for(std::chrono::seconds(120));
    logger.stop();
    return 0;
}
