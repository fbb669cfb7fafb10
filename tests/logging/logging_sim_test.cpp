// Connected to the simulator with logging on: the day's file fills with one row per one-second period,
// an outside reader (the sqlite3 tool) reads it meanwhile, and disconnecting writes the stop row.
#include "core/language.h"
#include "core/port_name.h"
#include "core/settings.h"
#include "database/store/logger.h"
#include "database/store/measure_db.h"
#include "session/poll_table.h"
#include "session/session.h"
#include "sim_process.h"
#include "wait_until.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;

class QuietUi : public ISessionUi {
  public:
    void showProgress(const QString&) override {}
    void setProgressText(const QString&) override {}
    void closeProgress() override {}
    void showError(const QString& text, SessionError) override { errors << text; }
    bool confirm(const QString&) override { return true; }
    QStringList errors;
};

// Every row of every file in the folder, oldest first: a run across midnight spans two files.
std::vector<CDbSample> rowsIn(const QString& folder, const QString& column) {
    std::vector<CDbSample> all;
    for (const QString& name : QDir(folder).entryList({"*.mdb"}, QDir::Files, QDir::Name)) {
        CMeasureDb db;
        std::vector<CDbSample> rows;
        if (db.setPath(QDir(folder).filePath(name)) && db.open(false) == 0 && db.checkTable(false) == 0 &&
            db.readRange(column, std::nullopt, std::nullopt, rows) == 0)
            all.insert(all.end(), rows.begin(), rows.end());
    }
    std::stable_sort(all.begin(), all.end(), [](const CDbSample& a, const CDbSample& b) {
        return a.time.value_or(0) < b.time.value_or(0);
    });
    return all;
}

// The panel's session with logging on, a period of one second, against the simulator; messages are kept
// as the panel would show them.
class LoggingWithSimulator : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        sim.set(150, 0);    // no external current transformer: currents are stored as read
        sim.set(100, 57);   // I_A
        sim.set(132, 987);  // COS_A
        sim.set(135, 3651); // T_TRIP above the limit of firmware 14
        sim.set(136, 3650); // T_AR at the limit

        settings.set_com_name(QString::fromLatin1(kTcpLinkName));
        settings.set_tcp_adr("127.0.0.1");
        settings.tcp_port = sim.tcpPort();
        settings.db_bEnable = 1;
        settings.db_dwTime = 1;
        settings.set_db_new_path(dir.path());

        SessionTimings timings;
        timings.stepPause = 10ms;
        session.setTimings(timings);
        logger.onMessage = [&](const QString& text) {
            std::lock_guard lock(messagesLock);
            messages << text;
        };
        SessionHooks hooks;
        hooks.startLogging = [&] { return logger.start(); };
        hooks.stopLogging = [&] { logger.stop(); };
        session.setHooks(hooks);
    }

    QStringList messagesSoFar() {
        std::lock_guard lock(messagesLock);
        return messages;
    }

    vxtest::SimProcess sim;
    QTemporaryDir dir;
    CSettings settings;
    CSnapshot snapshot;
    QuietUi ui;
    CDbLogger logger{snapshot, settings}; // outlives the session, whose stop sequence stops it
    CSession session{settings, snapshot, ui};
    std::mutex messagesLock;
    QStringList messages;
};

TEST_F(LoggingWithSimulator, OneRowPerPeriodBetweenStartAndStopRows) {
    ASSERT_TRUE(session.connect()) << ui.errors.join('\n').toStdString();
    // Every poll opens the files, so the polls are spaced out beside the logger.
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsIn(dir.path(), "phacur").size() >= 3; }, 20s, 20ms));

    // Another program reads the file while the logger writes it.
    const QString tool = QStandardPaths::findExecutable("sqlite3");
    ASSERT_FALSE(tool.isEmpty()) << "the sqlite3 tool is installed by scripts/install-deps.sh";
    const QString file = QDir(dir.path()).entryList({"*.mdb"}).value(0);
    QProcess reader;
    reader.start(tool, {QDir(dir.path()).filePath(file), "SELECT count(*) FROM VX742_table"});
    ASSERT_TRUE(reader.waitForFinished(20'000));
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_GE(reader.readAllStandardOutput().trimmed().toInt(), 3);

    session.disconnect();
    EXPECT_EQ(logger.alive(), 0u);
    EXPECT_TRUE(messagesSoFar().isEmpty()) << messagesSoFar().join('\n').toStdString();

    const auto rows = rowsIn(dir.path(), "phacur");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows.front().event, "EVENT_START");
    EXPECT_EQ(rows.back().event, "EVENT_STOP");
    for (size_t i = 1; i + 1 < rows.size(); ++i)
        EXPECT_EQ(rows[i].event, "") << i;
    // One row per second: consecutive rows one period apart (a second's slack for a busy machine). The
    // stop row comes at the stop, not a period later, so it may share the last row's second.
    for (size_t i = 1; i < rows.size(); ++i) {
        const double seconds = (*rows[i].time - *rows[i - 1].time) * 86400.0;
        EXPECT_GE(seconds, i + 1 < rows.size() ? 0.5 : 0.0) << i;
        EXPECT_LE(seconds, 2.5) << i;
    }
    // The first row may come before the first poll pass ended; later rows carry the device's values.
    const auto last = [&](const char* column) {
        return rowsIn(dir.path(), column).back().value.value_or(-1);
    };
    EXPECT_EQ(float(last("phacur")), 5.7f);
    EXPECT_EQ(float(last("cosapower")), 0.987f);
    EXPECT_EQ(last("offtime"), 0);
    EXPECT_EQ(last("apvtime"), 3650);
    EXPECT_EQ(last("device_version"), 14);
    EXPECT_GT(last("lnavol"), 0); // a live line voltage
}

// The logging folder deleted, file and all, while the panel logs: it says so, makes the folder and the
// day's file again, and the rows from then on are in the new file, up to the stop row.
TEST_F(LoggingWithSimulator, RowsGoOnIntoANewFileWhenTheFolderIsDeleted) {
    const QString folder = dir.filePath("Database");
    settings.set_db_new_path(folder);
    ASSERT_TRUE(session.connect()) << ui.errors.join('\n').toStdString();
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsIn(folder, "phacur").size() >= 2; }, 20s, 20ms));
    const QString file = QDir(folder).filePath(QDir(folder).entryList({"*.mdb"}).value(0));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(vxtest::waitUntil([&] { return rowsIn(folder, "phacur").size() >= 2; }, 20s, 20ms))
        << "no rows in a new file";
    session.disconnect();

    EXPECT_EQ(messagesSoFar(), QStringList{"The database file was deleted or replaced while logging.\n('" +
                                           file + "')\n\nLogging goes on in the file now at this path."});
    const auto rows = rowsIn(folder, "phacur");
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.back().event, "EVENT_STOP");
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_EQ(rows[i].event, "") << i; // the start row went with the old file
    EXPECT_EQ(float(rows.back().value.value_or(-1)), 5.7f);
}

} // namespace
