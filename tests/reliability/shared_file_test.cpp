// Measurement files shared by several programs: a panel without a screen (the logger at a one-second
// period with the database viewer of the same process opening, refreshing, backing up, exporting and
// trying to delete today's file over and over), a second logging process on the same folder, readers of
// another process opening and closing the file, and both writers killed with SIGKILL again and again.
// Afterwards every file passes the engine's integrity check and no row that a writer reported committed
// is missing; no writer stopped logging, silently or with a message, and the viewer never met a failure,
// never managed to delete the live file and never exported fewer rows than it had counted.
//
// VX_SHARED_ROUNDS sets the rounds (default 1: the short form for ctest; the reliability script runs
// 20), VX_SHARED_KILLS the kills per round (default 2).
#include "database/store/measure_db.h"
#include "wait_until.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if !defined(VX_LOGGING_VICTIM) || !defined(VX_SHARED_PANEL)
#error "VX_LOGGING_VICTIM and VX_SHARED_PANEL must name the logging processes"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Generous: a row a second is the normal pace, a busy machine may take many times as long.
constexpr auto kProgressDeadline = 90s;

// One logging process and what it has said so far (see logging_victim.cpp for its lines).
class Writer {
  public:
    Writer(const QString& folder, unsigned run, const QString& viewerScratch) : run(run) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        // The panel is the logger with the viewer beside it; the second writer is the plain logger.
        std::vector<std::string> args = {viewerScratch.isEmpty() ? VX_LOGGING_VICTIM : VX_SHARED_PANEL,
                                         folder.toStdString(), std::to_string(run), "1000"};
        if (!viewerScratch.isEmpty())
            args.insert(args.end(), {"--viewer", viewerScratch.toStdString()});
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            // Everything that counts comes on stdout; the rest is the screenless platform's chatter.
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0)
                ::dup2(quiet, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Writer() { kill(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool alive() const { return m_pid > 0; }

    // Takes in what the process has written; true while it can still write.
    void read() {
        char buffer[4096];
        ssize_t n = 0;
        while (m_out >= 0 && (n = ::read(m_out, buffer, sizeof buffer)) > 0)
            m_text.append(buffer, std::size_t(n));
        std::size_t end = 0;
        while ((end = m_text.find('\n')) != std::string::npos) {
            const std::string line = m_text.substr(0, end);
            m_text.erase(0, end + 1);
            if (line.rfind("c ", 0) == 0)
                committed = std::max(committed, unsigned(std::stoul(line.substr(2))));
            else if (line.rfind("v ", 0) == 0)
                cycles = std::max(cycles, unsigned(std::stoul(line.substr(2))));
            else if (line != "s") // its start report
                problems.push_back("run " + std::to_string(run) + ": " + line);
        }
        if (n == 0 && m_out >= 0 && m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            problems.push_back("run " + std::to_string(run) + " ended by itself");
            m_pid = -1;
        }
    }

    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        if (m_out >= 0) {
            read(); // what it said before dying
            ::close(m_out);
            m_out = -1;
        }
    }

    const unsigned run;
    unsigned committed = 0; // highest row reported as appended
    unsigned cycles = 0;    // viewer cycles finished
    std::vector<std::string> problems;

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
};

// Reads all writers' output (so that no writer blocks on a full pipe) until `done` holds or the limit
// passes.
bool pumpUntil(const std::vector<Writer*>& writers, const std::function<bool()>& done,
               std::chrono::seconds limit = kProgressDeadline) {
    return vxtest::waitUntil(
        [&] {
            for (Writer* w : writers)
                w->read();
            return done();
        },
        limit);
}

// A reader of another program: opens the file, reads, closes. Closing is the moment at which the
// engine deletes the write-ahead log if it believes no other connection is left.
void readOnce(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "SELECT count(*) FROM VX742_table", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

struct FileCheck {
    bool integrityOk = false;
    std::map<unsigned, std::vector<unsigned>> rowsOfRun; // row numbers of each run, in stored order
    std::string error;
};

FileCheck checkFile(const QString& path) {
    FileCheck result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        result.error = sqlite3_errmsg(db);
        sqlite3_close(db);
        return result;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        result.integrityOk = std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))) == "ok";
    sqlite3_finalize(s);
    if (sqlite3_prepare_v2(db, "SELECT lnavol, lnbvol FROM VX742_table ORDER BY rowid", -1, &s, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            result.rowsOfRun[unsigned(sqlite3_column_int(s, 0))].push_back(
                unsigned(sqlite3_column_int(s, 1)));
    } else {
        result.error = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

struct Totals {
    int rounds = 0, runs = 0, kills = 0, readerOpens = 0, files = 0;
    unsigned appended = 0, found = 0, missing = 0, cycles = 0;
};

// One round on a new folder. Failures are recorded with EXPECT so that the round still reports its
// figures.
void runRound(int round, int killsPerRound, Totals& totals) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("db"), scratch = dir.filePath("scratch");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(scratch));
    const QString day = QDir(folder).filePath(CMeasureDb::dayFileName(QDate::currentDate()));
    unsigned nextRun = unsigned(round) * 1000;
    std::vector<std::unique_ptr<Writer>> ended;
    const auto readers = [&](int count) {
        for (int i = 0; i < count; ++i)
            readOnce(day);
        totals.readerOpens += count;
    };

    // Both start at the same moment on a file that does not exist yet, and both must log.
    auto panel = std::make_unique<Writer>(folder, ++nextRun, scratch);
    auto second = std::make_unique<Writer>(folder, ++nextRun, QString());
    const bool bothLog = pumpUntil({panel.get(), second.get()}, [&] {
        return panel->committed >= 1 && second->committed >= 1 && panel->cycles >= 1;
    });
    EXPECT_TRUE(bothLog) << "round " << round << ": after a simultaneous start not both logged (panel "
                         << panel->committed << " rows, second " << second->committed << ", viewer cycles "
                         << panel->cycles << ")";
    if (!bothLog) {
        for (Writer* w : {panel.get(), second.get()}) {
            w->kill();
            for (const std::string& p : w->problems)
                ADD_FAILURE() << "round " << round << ": " << p;
        }
        return;
    }

    for (int k = 0; k < killsPerRound; ++k) {
        // Kill one writer; with the other one's connection as the file's only other user, readers open
        // and close it; the survivor must go on logging where everybody sees it, and the viewer go on.
        const bool killPanel = k % 2 == 1;
        std::unique_ptr<Writer>& victim = killPanel ? panel : second;
        Writer& survivor = killPanel ? *second : *panel;
        victim->kill();
        ++totals.kills;
        readers(5);
        const unsigned rowsBefore = survivor.committed, cyclesBefore = panel->cycles;
        ended.push_back(std::move(victim));
        victim = killPanel ? std::make_unique<Writer>(folder, ++nextRun, scratch)
                           : std::make_unique<Writer>(folder, ++nextRun, QString());
        EXPECT_TRUE(pumpUntil({panel.get(), second.get()},
                              [&] {
                                  return survivor.committed >= rowsBefore + 3 && victim->committed >= 1 &&
                                         panel->cycles >= (killPanel ? 1 : cyclesBefore + 1);
                              }))
            << "round " << round << ": a writer stopped logging (run " << survivor.run << " at "
            << survivor.committed << " rows, restarted run " << victim->run << " at " << victim->committed
            << ")";
    }
    // Last readers while only the panel holds the file, then rows after them, then the end.
    second->kill();
    ++totals.kills;
    readers(5);
    const unsigned panelRows = panel->committed;
    EXPECT_TRUE(pumpUntil({panel.get()}, [&] { return panel->committed >= panelRows + 3; }))
        << "round " << round << ": the panel stopped logging after the readers";
    panel->kill();
    ++totals.kills;
    ended.push_back(std::move(panel));
    ended.push_back(std::move(second));

    std::map<unsigned, std::vector<unsigned>> rowsOfRun;
    const QStringList files = QDir(folder).entryList({"*.mdb"}, QDir::Files);
    EXPECT_TRUE(files.contains(CMeasureDb::dayFileName(QDate::currentDate())));
    for (const QString& name : files) {
        const FileCheck check = checkFile(QDir(folder).filePath(name));
        EXPECT_TRUE(check.integrityOk) << name.toStdString() << " " << check.error;
        EXPECT_TRUE(check.error.empty()) << name.toStdString() << " " << check.error;
        if (QDir(folder).filePath(name) == day)
            rowsOfRun = check.rowsOfRun;
        ++totals.files;
    }
    for (const auto& w : ended) {
        for (const std::string& p : w->problems)
            ADD_FAILURE() << "round " << round << ": " << p;
        const std::vector<unsigned>& rows = rowsOfRun[w->run];
        const unsigned found = unsigned(rows.size());
        EXPECT_GE(found, w->committed) << "round " << round << ", run " << w->run << ": committed rows lost";
        EXPECT_LE(found, w->committed + 1) << "round " << round << ", run " << w->run;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i] != i + 1) {
                ADD_FAILURE() << "round " << round << ", run " << w->run << ": row " << i + 1 << " holds "
                              << rows[i];
                break;
            }
        totals.appended += w->committed;
        totals.found += std::min(found, w->committed);
        totals.missing += found < w->committed ? w->committed - found : 0;
        totals.cycles += w->cycles;
        ++totals.runs;
    }
    ++totals.rounds;
}

TEST(SharedFile, LoggerViewerReadersAndKilledWritersLoseNoCommittedRow) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0); // the panel's viewer needs no screen
    const int rounds = std::max(1, qEnvironmentVariableIntValue("VX_SHARED_ROUNDS"));
    const int kills = qEnvironmentVariableIsSet("VX_SHARED_KILLS")
                          ? std::max(1, qEnvironmentVariableIntValue("VX_SHARED_KILLS"))
                          : 2;
    Totals totals;
    const auto started = Clock::now();
    for (int round = 1; round <= rounds; ++round) {
        const int failuresBefore =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        runRound(round, kills, totals);
        const bool failed =
            ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() >
            failuresBefore;
        std::printf("shared-file round %d: %s\n", round, failed ? "FAIL" : "ok");
        std::fflush(stdout);
    }
    std::printf("shared-file: %d rounds in %.0f s, %d writer runs, %d kill -9, %d reader opens, %d files "
                "checked; rows appended (reported committed) %u, found %u, committed rows missing %u; "
                "viewer cycles %u (open, refresh, backup, CSV export, refused delete)\n",
                totals.rounds, std::chrono::duration<double>(Clock::now() - started).count(), totals.runs,
                totals.kills, totals.readerOpens, totals.files, totals.appended, totals.found, totals.missing,
                totals.cycles);
}

} // namespace
