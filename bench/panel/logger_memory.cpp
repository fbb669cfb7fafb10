// Memory of the logging thread over many rows, on virtual time: one row a second for `--hours` of a day,
// then past midnight into the next day's file. Prints the process's anonymous memory (the logger's
// malloc arena holds SQLite's page cache of the day file) beside the day file's size, so that its growth
// with the file, and where it stops, can be read off.
//   vx_logger_memory_bench [--hours H]          (prints figures, never fails)
#include "core/settings.h"
#include "database/store/logger.h"
#include "session/poll_table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

long anonymousKb() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long kb = 0;
    while (rollup >> key) {
        if (key == "Anonymous:") {
            rollup >> kb;
            return kb;
        }
        rollup.ignore(1 << 10, '\n');
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The logger's memory over many one-second rows, on virtual time.");
    parser.addHelpOption();
    const QCommandLineOption hoursOption("hours", "hours of rows before midnight (default 12)", "H", "12");
    parser.addOption(hoursOption);
    parser.process(app);
    bool ok = false;
    const int hours = parser.value(hoursOption).toInt(&ok);
    if (!ok || hours < 1 || hours > 23) {
        std::fprintf(stderr, "--hours takes 1 to 23\n");
        return 2;
    }

    QTemporaryDir folder;
    CSettings settings(QDir(folder.path()).filePath("settings.ini"));
    settings.db_dwTime = 1;
    CSnapshot& snapshot = CSnapshot::instance();
    snapshot.firmware.store(14);
    for (unsigned i = 0; i < kPollCount; ++i) {
        snapshot.setValue(PollIndex(i), 1000 + i);
        snapshot.lastReadOk[i].store(true); // a value nobody read would be logged as NULL
    }

    // Virtual seconds: each nap of the thread is one second, so a row is written per nap; every half hour
    // the nap takes the figures, on the logging thread itself, so that they belong to that row.
    const QDateTime start(QDate(2026, 3, 7), QTime(24 - hours, 0));
    const std::int64_t end = std::int64_t(hours + 1) * 3600 * 1000;
    std::atomic<std::int64_t> ms{0};
    std::atomic<bool> done{false};
    long before = 0;
    const auto figures = [&] {
        const QDateTime now = start.addMSecs(ms.load());
        qint64 fileKb = 0;
        for (const QFileInfo& f : QDir(folder.path()).entryInfoList({"*.mdb"}, QDir::Files))
            if (f.fileName().contains(now.date().toString("ddMMyyyy")))
                fileKb = f.size() / 1024;
        const long anon = anonymousKb();
        std::printf("%12s | %6lld | %11lld | %12ld | %9ld\n", qPrintable(now.toString("dd.MM hh:mm")),
                    static_cast<long long>(ms.load() / 1000), static_cast<long long>(fileKb), anon,
                    anon - before);
        std::fflush(stdout);
    };
    const LoggerClock clock{[&] { return start.addMSecs(ms.load()); }, [&] { return ms.load(); },
                            [&] {
                                if (done.load()) {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                    return;
                                }
                                if (ms.load() % (1800 * 1000) == 0)
                                    figures();
                                if (ms.load() >= end)
                                    done = true;
                                else
                                    ms += 1000;
                            }};
    CDbLogger logger(snapshot, settings, clock);
    logger.folder = folder.path();
    std::printf("virtual time | rows | day file kB | anonymous kB | growth kB\n");
    before = anonymousKb();
    if (!logger.start()) {
        std::fprintf(stderr, "the logger did not start\n");
        return 1;
    }
    while (!done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    logger.stop();
    return 0;
}
