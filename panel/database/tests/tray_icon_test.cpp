// The logger's tray icon without a display: the notification area is missing, which the icon skips
// silently, while states, the "Show database" entry and the logger's messages still work.
#include "core/language.h"
#include "core/settings.h"
#include "database/ui/db_tray_icon.h"
#include "session/poll_table.h"
#include "wait_until.h"
#include "widgets/vxmsg.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(DbTrayIconTest, StatesAndShowDatabaseWorkWithoutANotificationArea) {
    CLanguage::set(CLanguage::kEnglish);
    CDbTrayIcon icon;
    QSignalSpy requested(&icon, &CDbTrayIcon::showDatabaseRequested);
    EXPECT_EQ(icon.showDatabaseAction()->text(), "Show database");
    icon.showDatabaseAction()->trigger();
    EXPECT_EQ(requested.count(), 1);

    icon.setState(LoggerState::Logging);
    EXPECT_EQ(icon.toolTip(), "Database VX-742");
    icon.setState(LoggerState::Failed);
    EXPECT_EQ(icon.toolTip(), "Error");
    icon.setState(LoggerState::Ended);
    EXPECT_TRUE(icon.toolTip().isEmpty());
}

// A logger that cannot prepare its folder: the message and the states arrive on the GUI thread.
TEST(DbTrayIconTest, FollowsTheLoggerOnTheGuiThread) {
    CLanguage::set(CLanguage::kEnglish);
    QTemporaryDir dir;
    CSettings settings;
    settings.set_db_new_path(dir.filePath("missing/sub"));
    CSnapshot snapshot;

    QStringList shown;
    VxMessageHookScope hook([&](const QString& text, const QString& caption, VxButtons) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        shown << caption + ": " + text.left(text.indexOf('\n'));
        return VxAnswer::Ok;
    });
    CDbTrayIcon icon;
    CDbLogger logger(snapshot, settings);
    icon.follow(logger);
    ASSERT_TRUE(logger.start());
    ASSERT_TRUE(vxtest::waitUntil([&] { return icon.state() == LoggerState::Failed && !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{"Database VX-742: Not possible to create folder for database."});
    logger.stop();
    ASSERT_TRUE(vxtest::waitUntil([&] { return icon.state() == LoggerState::Ended; }));
}

} // namespace
