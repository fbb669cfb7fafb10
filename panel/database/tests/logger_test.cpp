// The logging thread with a virtual clock: periods, the start and stop rows, a day change, the Failed
// state and failed appends, written into real files and read back.
#include "core/language.h"
#include "core/settings.h"
#include "database/store/logger.h"
#include "database/store/measure_db.h"
#include "raw_sqlite.h"
#include "read_only_reader.h"
#include "session/poll_table.h"
#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Virtual time that moves only when the logging thread naps (50 ms a nap), so a minute-long period
// passes at once. Actions run on the logging thread when their time is reached; at holdAt the naps wait
// until the test has asked the logger to stop, which makes the stop row's place deterministic.
class VirtualClock {
  public:
    explicit VirtualClock(QDateTime start) : m_start(std::move(start)) {}

    LoggerClock clock() {
        return {[this] { return m_start.addMSecs(m_ms.load()); }, [this] { return m_ms.load(); },
                [this] { nap(); }};
    }

    void holdAt(std::int64_t ms, const CDbLogger& logger) {
        m_holdAt = ms;
        m_logger = &logger;
    }
    void at(std::int64_t ms, std::function<void()> action) { m_actions.emplace(ms, std::move(action)); }
    bool holding() const { return m_holding.load(); }

  private:
    void nap() {
        while (!m_actions.empty() && m_actions.begin()->first <= m_ms.load()) {
            m_actions.begin()->second();
            m_actions.erase(m_actions.begin());
        }
        if (m_logger && m_ms.load() >= m_holdAt) {
            m_holding.store(true);
            while (!m_logger->stopRequested())
                std::this_thread::sleep_for(1ms);
        }
        m_ms += 50;
    }

    QDateTime m_start;
    std::atomic<std::int64_t> m_ms{0};
    std::int64_t m_holdAt = 0;
    const CDbLogger* m_logger = nullptr;
    std::atomic<bool> m_holding{false};
    std::map<std::int64_t, std::function<void()>> m_actions;
};

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        ASSERT_TRUE(dir.isValid());
        settings.set_db_new_path(dir.path());
        snapshot.firmware = 10;
    }

    // Starts a logger on `clock` that records its messages and states.
    void start(CDbLogger& logger) {
        logger.onMessage = [this](const QString& text) {
            std::lock_guard lock(m_lock);
            messages << text;
        };
        logger.onStateChanged = [this](LoggerState state) {
            std::lock_guard lock(m_lock);
            states.push_back(state);
        };
        ASSERT_TRUE(logger.start());
        EXPECT_EQ(logger.alive(), 1u);
    }

    // (Time, Event) of every row of a day's file, in the order written.
    QStringList rowsOf(const QDate& day) { return rowsIn(dir.filePath(CMeasureDb::dayFileName(day))); }
    static QStringList rowsIn(const QString& path) {
        RawFile raw(path);
        return raw.texts("SELECT Time || ' ' || coalesce(Event, '<null>') FROM VX742_table ORDER BY rowid");
    }

    QStringList messagesSoFar() {
        std::lock_guard lock(m_lock);
        return messages;
    }
    std::vector<LoggerState> statesSoFar() {
        std::lock_guard lock(m_lock);
        return states;
    }

    QTemporaryDir dir;
    CSettings settings;
    CSnapshot snapshot;
    std::mutex m_lock;
    QStringList messages;
    std::vector<LoggerState> states;
};

// Connected from 10:00:00 to 10:02:30 with a period of 60 s: the closing row is written at the stop, not
// when the period would have ended.
TEST_F(LoggerTest, WritesStartRowsInBetweenAndTheStopRowAtTheStop) {
    settings.db_dwTime = 60;
    snapshot.setValue(I_A, 57);
    snapshot.setValue(T_TRIP, 1951);
    const QDate day(2024, 3, 7);
    VirtualClock clock(QDateTime(day, QTime(10, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.holdAt(150'000, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));

    // Each row is committed when it is written: a reader sees three rows before the logger stops.
    EXPECT_EQ(rowsOf(day).size(), 3);
    logger.stop();
    EXPECT_EQ(logger.alive(), 0u);

    EXPECT_EQ(rowsOf(day), (QStringList{"2024-03-07 10:00:00 EVENT_START", "2024-03-07 10:01:00 ",
                                        "2024-03-07 10:02:00 ", "2024-03-07 10:02:30 EVENT_STOP"}));
    RawFile raw(dir.filePath(CMeasureDb::dayFileName(day)));
    EXPECT_EQ(raw.numbers("SELECT DISTINCT phacur FROM VX742_table"), std::vector<double>{double(5.7f)});
    EXPECT_EQ(raw.texts("SELECT DISTINCT offtime || ' ' || device_version FROM VX742_table"),
              QStringList{"0 10"});
    EXPECT_TRUE(messagesSoFar().isEmpty());
    EXPECT_EQ(statesSoFar(), (std::vector{LoggerState::Logging, LoggerState::Ended}));
}

TEST_F(LoggerTest, ANewDayContinuesInANewFileWithoutStopRowInTheOld) {
    settings.db_dwTime = 1;
    const QDate day1(2024, 3, 7), day2(2024, 3, 8);
    VirtualClock clock(QDateTime(day1, QTime(23, 59, 58)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.holdAt(3'500, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));
    logger.stop();

    EXPECT_EQ(rowsOf(day1), (QStringList{"2024-03-07 23:59:58 EVENT_START", "2024-03-07 23:59:59 "}));
    EXPECT_EQ(rowsOf(day2), (QStringList{"2024-03-08 00:00:00 ", "2024-03-08 00:00:01 ",
                                         "2024-03-08 00:00:01 EVENT_STOP"}));
    EXPECT_TRUE(messagesSoFar().isEmpty());
}

TEST_F(LoggerTest, AnUnusableFolderFailsOnceAndWaitsForTheStop) {
    const QString folder = dir.filePath("missing/sub");
    settings.set_db_new_path(folder);
    VirtualClock clock(QDateTime(QDate(2024, 3, 7), QTime(10, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return statesSoFar().size() == 2; }));
    EXPECT_EQ(statesSoFar()[1], LoggerState::Failed);
    EXPECT_EQ(logger.alive(), 1u); // stays in Failed, showing the error icon, until stopped

    logger.stop();
    EXPECT_EQ(logger.alive(), 0u);
    EXPECT_EQ(statesSoFar(), (std::vector{LoggerState::Logging, LoggerState::Failed, LoggerState::Ended}));
    EXPECT_EQ(messagesSoFar(), QStringList{"Not possible to create folder for database.\n('" + folder +
                                           "/VX742_db(07032024).mdb')"});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    logger.stop(); // a second stop is harmless
}

// A table that vanishes under the logger: every append fails until it is back. The user hears about a
// run of failures once, and again only after an append has succeeded in between.
TEST_F(LoggerTest, FailedAppendsCostRowsAndAreReportedOncePerRun) {
    settings.db_dwTime = 1;
    const QDate day(2024, 3, 7);
    const QString path = dir.filePath(CMeasureDb::dayFileName(day));
    VirtualClock clock(QDateTime(day, QTime(10, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    const auto dropTable = [path] { RawFile(path).connection.exec("DROP TABLE VX742_table"); };
    clock.at(1'500, dropTable);
    clock.at(4'500, [path] {
        CMeasureDb other;
        if (!other.setPath(path) || other.open(true) || other.checkTable(true))
            ADD_FAILURE() << "cannot put the table back";
    });
    clock.at(5'500, dropTable);
    clock.holdAt(6'500, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));
    // Rows at 2, 3 and 4 s failed; the row at 5 s went into the new table; the one at 6 s failed.
    const QStringList failures = messagesSoFar();
    ASSERT_EQ(failures.size(), 2);
    for (const QString& text : failures)
        EXPECT_TRUE(text.startsWith("Cannot add data to database.\n\nSQLite")) << text.toStdString();
    {
        CMeasureDb other; // the table is back for the closing row
        ASSERT_TRUE(other.setPath(path));
        ASSERT_EQ(other.open(true), CMeasureDb::kOk);
        ASSERT_EQ(other.checkTable(true), CMeasureDb::kOk);
    }
    logger.stop();
    EXPECT_EQ(rowsOf(day), QStringList{"2024-03-07 10:00:06 EVENT_STOP"});
    EXPECT_EQ(messagesSoFar().size(), 2);
    EXPECT_EQ(statesSoFar(), (std::vector{LoggerState::Logging, LoggerState::Ended}));
}

TEST_F(LoggerTest, RestartingWritesANewStartRow) {
    settings.db_dwTime = 1;
    const QDate day(2024, 3, 7);
    VirtualClock clock(QDateTime(day, QTime(8, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.holdAt(500, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));
    logger.stop();
    // The second run holds again at once, after its first row.
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsOf(day).size() == 3; }));
    logger.stop();
    EXPECT_EQ(rowsOf(day),
              (QStringList{"2024-03-07 08:00:00 EVENT_START", "2024-03-07 08:00:00 EVENT_STOP",
                           "2024-03-07 08:00:00 EVENT_START", "2024-03-07 08:00:00 EVENT_STOP"}));
}

// On the real clock with a period of an hour: stopping does not wait out the period. The stop runs on a
// thread of its own, so that a stop that waits is reported before the test's own time-out.
TEST_F(LoggerTest, StopWritesTheClosingRowWithoutWaitingOutThePeriod) {
    settings.db_dwTime = 3600;
    const QString path = dir.filePath(CMeasureDb::dayFileName(QDate::currentDate()));
    CDbLogger logger(snapshot, settings);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] {
        try {
            return QFileInfo::exists(path) &&
                   RawFile(path).texts("SELECT count(*) FROM VX742_table WHERE Event = 'EVENT_START'") ==
                       QStringList{"1"};
        } catch (const SqliteError&) {
            return false; // the table is still being made
        }
    }));
    EXPECT_FALSE(logger.finished());

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        logger.stop();
        stopped.store(true);
    });
    EXPECT_TRUE(vxtest::waitUntil([&] { return stopped.load(); })) << "stop() waits for the period";
    stopper.join();
    EXPECT_TRUE(logger.finished());
    EXPECT_EQ(RawFile(path).texts("SELECT Event FROM VX742_table ORDER BY rowid"),
              (QStringList{"EVENT_START", "EVENT_STOP"}));
}

// The day's file deleted under the logger, alone or with its folder, or replaced by another day file (a
// copy put back): message 505 at the next row, and the rows from then on go into the file now at the
// path, made anew when missing. Nothing of the deleted file's log is taken for the new file's.
TEST_F(LoggerTest, RowsGoOnIntoTheFileAtThePathWhenTheOpenOneVanishes) {
    settings.db_dwTime = 1;
    const QDate day(2024, 3, 7);
    const struct {
        const char* name;
        std::function<void(const QString& folder, const QString& path)> vanish;
        QStringList rowsBefore; // what the file at the path holds before the logger goes on in it
    } cases[] = {
        {"file deleted", [](const QString&, const QString& path) { QFile::remove(path); }, {}},
        {"folder deleted",
         [](const QString& folder, const QString&) { QDir(folder).removeRecursively(); },
         {}},
        {"replaced by a copy",
         [](const QString& folder, const QString& path) {
             CMeasureDb copy;
             const QString copyPath = folder + "/copy.mdb";
             if (!copy.setPath(copyPath) || copy.open(true) || copy.checkTable(true) ||
                 copy.appendRow({"Time", "Event"}, {QDateTime(QDate(2024, 3, 7), QTime(9, 0, 0)), QString()}))
                 ADD_FAILURE() << "cannot make the copy";
             copy.close();
             std::filesystem::rename(copyPath.toStdString(), path.toStdString());
         },
         {"2024-03-07 09:00:00 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(c.name);
        settings.set_db_new_path(folder);
        const QString path = QDir(folder).filePath(CMeasureDb::dayFileName(day));
        VirtualClock clock(QDateTime(day, QTime(10, 0, 0)));
        CDbLogger logger(snapshot, settings, clock.clock());
        clock.at(1'500, [&] { c.vanish(folder, path); });
        clock.holdAt(3'500, logger);
        {
            std::lock_guard lock(m_lock);
            messages.clear();
            states.clear();
        }
        start(logger);
        ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));
        logger.stop();

        EXPECT_EQ(rowsIn(path), c.rowsBefore + QStringList({"2024-03-07 10:00:02 ", "2024-03-07 10:00:03 ",
                                                            "2024-03-07 10:00:03 EVENT_STOP"}));
        EXPECT_EQ(messagesSoFar(),
                  QStringList{"The database file was deleted or replaced while logging.\n('" + path +
                              "')\n\nLogging goes on in the file now at this path."});
        EXPECT_EQ(statesSoFar(), (std::vector{LoggerState::Logging, LoggerState::Ended}));
        EXPECT_EQ(logger.lostRows(), 0u);
    }
}

// Replaced by a file of another program: the logger says so twice (the file vanished, the new one is no
// day file) and fails rather than make it into a day file; the row it could not store is counted.
TEST_F(LoggerTest, AFileReplacedByAForeignOneIsLeftAloneAndLoggingFails) {
    settings.db_dwTime = 1;
    const QDate day(2024, 3, 7);
    const QString path = dir.filePath(CMeasureDb::dayFileName(day));
    const QString foreign = dir.filePath("foreign.db");
    RawFile(foreign).connection.exec("CREATE TABLE settings (key TEXT, value TEXT)");
    QFile original(foreign);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();

    VirtualClock clock(QDateTime(day, QTime(10, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.at(1'500, [&] { std::filesystem::rename(foreign.toStdString(), path.toStdString()); });
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return statesSoFar().size() == 2; }));
    EXPECT_EQ(statesSoFar()[1], LoggerState::Failed);
    logger.stop();

    const QStringList texts = messagesSoFar();
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].startsWith("The database file was deleted or replaced while logging."))
        << texts[0].toStdString();
    EXPECT_EQ(texts[1], "Cannot open database file.\n('" + path +
                            "')\n\nCMeasureDb:\nThe file holds no table VX742_table: it is not a file of the "
                            "measurement database. It was left unchanged.");
    EXPECT_EQ(logger.lostRows(), 1u);
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), bytes);
    EXPECT_FALSE(QFileInfo::exists(path + "-wal")); // the vanished file's log went with it
}

// Sets a umask that lets others read what the logger makes, as a plant's logger is set up for its
// readers, and puts the test's own back afterwards.
class OthersMayRead {
  public:
    OthersMayRead() : m_before(umask(022)) {}
    ~OthersMayRead() { umask(m_before); }
    OthersMayRead(const OthersMayRead&) = delete;
    OthersMayRead& operator=(const OthersMayRead&) = delete;

  private:
    mode_t m_before;
};

// A user who may only read the day files (mode=ro, no right to write beside them) reads the file the
// logger is writing, the one it let go of at midnight and the one it closed at its stop.
TEST_F(LoggerTest, AUserWhoMayOnlyReadReadsTheDayFilesLiveAndClosed) {
    const OthersMayRead umaskForReaders;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    settings.db_dwTime = 1;
    const QDate day1(2024, 3, 7), day2(2024, 3, 8);
    const QString file1 = dir.filePath(CMeasureDb::dayFileName(day1));
    const QString file2 = dir.filePath(CMeasureDb::dayFileName(day2));
    if (!countRowsAsReadOnlyUser(file1).possible)
        GTEST_SKIP() << "no sqlite3 tool (or, as root, no setpriv) to read as another user";

    VirtualClock clock(QDateTime(day1, QTime(23, 59, 58)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.holdAt(3'500, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));

    const auto expectReadable = [](const QString& path, int rows) {
        const ReadOnlyReading reading = countRowsAsReadOnlyUser(path);
        EXPECT_EQ(reading.rows, rows)
            << QFileInfo(path).fileName().toStdString() << ": " << reading.complaint.toStdString();
    };
    expectReadable(file1, 2); // let go of at midnight
    expectReadable(file2, 2); // being written
    logger.stop();
    expectReadable(file2, 3); // closed at the stop
    for (const QString& path : {file1, file2}) {
        EXPECT_EQ(RawFile(path).texts("PRAGMA journal_mode").join(' ').toStdString(), "delete");
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
    }
    EXPECT_TRUE(messagesSoFar().isEmpty());
}

// Another connection (a viewer) holds the file when the logger stops: the stop is as always and the
// file stays in write-ahead-log mode, readable by the viewer; the viewer's own close then leaves it
// readable for everybody.
TEST_F(LoggerTest, AFileHeldElsewhereAtTheStopIsLeftReadableByTheLastToClose) {
    const OthersMayRead umaskForReaders;
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    settings.db_dwTime = 1;
    const QDate day(2024, 3, 7);
    const QString path = dir.filePath(CMeasureDb::dayFileName(day));
    VirtualClock clock(QDateTime(day, QTime(10, 0, 0)));
    CDbLogger logger(snapshot, settings, clock.clock());
    clock.holdAt(1'500, logger);
    start(logger);
    ASSERT_TRUE(vxtest::waitUntil([&] { return clock.holding(); }));

    CMeasureDb viewer;
    ASSERT_TRUE(viewer.setPath(path));
    ASSERT_EQ(viewer.open(false), CMeasureDb::kOk);
    ASSERT_EQ(viewer.checkTable(false), CMeasureDb::kOk);
    logger.stop();
    EXPECT_EQ(rowsOf(day), (QStringList{"2024-03-07 10:00:00 EVENT_START", "2024-03-07 10:00:01 ",
                                        "2024-03-07 10:00:01 EVENT_STOP"}));
    EXPECT_EQ(statesSoFar(), (std::vector{LoggerState::Logging, LoggerState::Ended}));
    EXPECT_TRUE(messagesSoFar().isEmpty());
    int count = 0;
    ASSERT_EQ(viewer.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(RawFile(path).texts("PRAGMA journal_mode").join(' ').toStdString(), "wal");

    viewer.close();
    EXPECT_EQ(RawFile(path).texts("PRAGMA journal_mode").join(' ').toStdString(), "delete");
    const ReadOnlyReading reading = countRowsAsReadOnlyUser(path);
    if (reading.possible) {
        EXPECT_EQ(reading.rows, 3) << reading.complaint.toStdString();
    }
}

} // namespace
