// Logging survives being killed: a logging process is killed with SIGKILL at random moments, again and
// again into the same day's file, as a panel that crashes and is started again would be. Afterwards every
// file opens, passes the engine's integrity check, and each run lost at most the row it was writing.
//
// VX_KILL_PERIOD_MS sets the real length of one logging second (default 5, so that kills often land
// inside an append; 1000 runs on the real clock); VX_KILL_COUNT the number of kills (default 40);
// VX_KILL_SEED the seed of the kill moments (default random, printed).
#include "database/store/measure_db.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VX_LOGGING_VICTIM
#error "VX_LOGGING_VICTIM must name the logging process"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

struct RunEnd {
    unsigned committed = 0; // highest row the process reported as appended
    bool killed = false;    // ended by our SIGKILL, not by itself
    std::string complaints; // the logger's messages and "f" lines: a file left by a killed run refused
};

// One run of the logging process, killed after `life`.
RunEnd runAndKill(const QString& folder, unsigned run, int periodMs, std::chrono::milliseconds life) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const std::string folderText = folder.toStdString(), runText = std::to_string(run),
                      periodText = std::to_string(periodMs);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(VX_LOGGING_VICTIM, VX_LOGGING_VICTIM, folderText.c_str(), runText.c_str(), periodText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    // The moments count from the process's own start report, not from the fork: on a busy machine (or
    // under a sanitizer) starting takes longer than the whole window would last.
    while (text.find("s\n") == std::string::npos) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // ended before starting: the checks below will tell why
        text.append(buffer, std::size_t(n));
    }
    const auto killAt = Clock::now() + life;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(killAt - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, int(left)) > 0) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break; // ended early: the checks below will tell why
            text.append(buffer, std::size_t(n));
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) // what it said before dying
        text.append(buffer, std::size_t(n));
    ::close(out[0]);

    RunEnd end;
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    std::size_t line = 0;
    while (line < text.size()) {
        const std::size_t next = std::min(text.find('\n', line), text.size());
        const std::string said = text.substr(line, next - line);
        if (said.rfind("m ", 0) == 0 || said == "f")
            end.complaints += said + '\n';
        line = next + 1;
    }
    std::size_t at = 0;
    while ((at = text.find("c ", at)) != std::string::npos) {
        end.committed = std::max(end.committed, unsigned(std::strtoul(text.c_str() + at + 2, nullptr, 10)));
        at += 2;
    }
    return end;
}

struct RunRows {
    unsigned count = 0;
    unsigned highest = 0;
    bool startsWithStartEvent = false;
};

TEST(LoggingCrashSafety, EveryKilledRunLosesAtMostTheRowInFlight) {
    const int periodMs = std::max(1, envInt("VX_KILL_PERIOD_MS", 5));
    const int kills = std::max(1, envInt("VX_KILL_COUNT", 40));
    const unsigned seed = unsigned(envInt("VX_KILL_SEED", int(std::random_device{}() & 0x7FFFFFFF)));
    std::mt19937 random(seed);
    // From before the file is opened to a few rows later, counted from the process's start report.
    std::uniform_int_distribution<int> lifeMs(0, periodMs * 5 / 2 + 100);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::map<unsigned, unsigned> committed;
    const auto started = Clock::now();
    for (int run = 1; run <= kills; ++run) {
        const RunEnd end =
            runAndKill(dir.path(), unsigned(run), periodMs, std::chrono::milliseconds(lifeMs(random)));
        EXPECT_TRUE(end.killed) << "run " << run << " ended by itself";
        EXPECT_EQ(end.complaints, "") << "run " << run;
        committed[unsigned(run)] = end.committed;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

    const QStringList files = QDir(dir.path()).entryList({"*.mdb"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    std::map<unsigned, RunRows> rows;
    for (const QString& name : files) {
        const std::string path = QDir(dir.path()).filePath(name).toStdString();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK)
            << name.toStdString();
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok")
            << name.toStdString();
        sqlite3_finalize(check);

        sqlite3_stmt* select = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT lnavol, lnbvol, Event FROM VX742_table ORDER BY rowid", -1,
                                     &select, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(select) == SQLITE_ROW) {
            RunRows& r = rows[unsigned(sqlite3_column_int(select, 0))];
            const auto index = unsigned(sqlite3_column_int(select, 1));
            const auto* event = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
            if (r.count == 0)
                r.startsWithStartEvent = index == 1 && event && std::string(event) == "EVENT_START";
            ++r.count;
            EXPECT_EQ(index, r.count) << "rows of a run are consecutive";
            r.highest = std::max(r.highest, index);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);

        // The program's own way in: opening for reading and checking the table.
        CMeasureDb measure;
        ASSERT_TRUE(measure.setPath(QDir(dir.path()).filePath(name)));
        EXPECT_EQ(measure.open(false), CMeasureDb::kOk);
        EXPECT_EQ(measure.checkTable(false), CMeasureDb::kOk);
    }

    unsigned totalRows = 0, committedLost = 0, endedAtReport = 0, endedPastReport = 0;
    for (const auto& [run, done] : committed) {
        const RunRows& r = rows[run];
        totalRows += r.count;
        EXPECT_GE(r.count, done) << "run " << run << ": a committed row was lost";
        EXPECT_LE(r.count, done + 1) << "run " << run;
        if (r.count > 0) {
            EXPECT_TRUE(r.startsWithStartEvent) << "run " << run;
        }
        committedLost += r.count < done ? done - r.count : 0;
        // A run ends on its last reported row (killed between rows, or its row in flight was lost) or
        // one past it (the row in flight was committed before the report could be written).
        (r.count > done ? endedPastReport : endedAtReport) += 1;
    }
    std::printf(
        "crash-kill: %d kills in %.1f s (seed %u, period %d ms): %d file(s) open and pass "
        "integrity_check, %u rows, committed rows lost %u, runs ending at their last reported row %u, "
        "one past it %u\n",
        kills, seconds, seed, periodMs, int(files.size()), totalRows, committedLost, endedAtReport,
        endedPastReport);
}

} // namespace
