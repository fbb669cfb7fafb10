// SIGTERM and SIGINT end a connected, logging panel the way its Exit button does, without the button's
// question: the session is ended in order, so the logger writes its closing row, and the program
// returns through its normal end (settings saved) instead of being cut off by the signal.
#include "measure_db.h"
#include "sim_process.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef VXPANEL_PATH
#error "VXPANEL_PATH must name the panel"
#endif

namespace {

// Event texts of the file's rows in the order written; nothing while the file or table is not there.
QStringList events(const QString& path) {
    QStringList result;
    if (!QFile::exists(path))
        return result;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT coalesce(Event, '') FROM VX742_table ORDER BY rowid", -1, &s,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            result << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return result;
}

class Termination : public ::testing::TestWithParam<int> {};

TEST_P(Termination, EndsTheSessionInOrderAndTheProgramNormally) {
    vxtest::SimProcess sim;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile ini(home.filePath("settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A period of an hour: the closing row can only come from the stop, not from the next period.
    ini.write(QStringLiteral("[SETTINGS]\r\ncom_name=Modbus TCP\r\ntcp_adr=127.0.0.1\r\ntcp_port=%1\r\n"
                             "win_language=1\r\ndb_bEnable=TRUE\r\ndb_dwTime=3600\r\ndb_new_path=%2\r\n")
                  .arg(sim.tcpPort())
                  .arg(home.filePath("db"))
                  .toUtf8());
    ini.close();
    const QString day = home.filePath("db/" + CMeasureDb::dayFileName(QDate::currentDate()));

    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("VXPANEL_HOME");
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(VXPANEL_PATH), {"--home", home.path(), "--no-splash", "--connect"});
    ASSERT_TRUE(panel.waitForStarted(30000));
    ASSERT_TRUE(vxtest::waitUntil([&] { return events(day) == QStringList{"EVENT_START"}; },
                                  std::chrono::seconds(60), std::chrono::milliseconds(100)))
        << "the panel did not start logging: " << panel.readAllStandardError().toStdString();

    ::kill(pid_t(panel.processId()), GetParam());
    const bool ended = panel.waitForFinished(60000);
    if (!ended)
        panel.kill();
    ASSERT_TRUE(ended) << "the panel did not end";
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit) << "cut off by the signal";
    EXPECT_EQ(panel.exitCode(), 0) << panel.readAllStandardError().toStdString();
    EXPECT_EQ(events(day).join(u',').toStdString(), "EVENT_START,EVENT_STOP");
}

INSTANTIATE_TEST_SUITE_P(StopSignals, Termination, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Int");
                         });

} // namespace
