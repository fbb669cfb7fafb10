// A long read of the viewer stopped from its wait window: the window (GUI thread), the reading thread
// and a real database file together.
#include "core/language.h"
#include "database/store/db_time.h"
#include "database/store/sqlite_handle.h"
#include "database/ui/db_wait_window.h"
#include "database/viewer_model/viewer_model.h"
#include "database/viewer_model/viewer_texts.h"
#include "db_files.h"
#include "held_read.h"
#include "widgets/progresswnd.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 20000;
constexpr int kHeldAt = 5000;

// The table as CMeasureDb makes it, the rows in one transaction (a row per commit would take long).
void writeDay(const QString& path) {
    writeDatabase(path, {});
    SqliteConnection connection(path, SQLITE_OPEN_READWRITE);
    SqliteTransaction transaction(connection);
    SqliteStatement insert = connection.prepare("INSERT INTO VX742_table (Time, phacur) VALUES (?1, ?2)");
    for (int i = 0; i < kRows; ++i) {
        insert.bindText(1, DbTime::toText(at(2024, 3, 7, 0, 0, 0).addSecs(i)));
        insert.bindDouble(2, i * 0.5);
        insert.step();
        insert.reset();
    }
    transaction.commit();
}

TEST(ReadCancel, CancelInTheWaitWindowStopsTheRead) {
    CLanguage::set(CLanguage::kEnglish);
    QTemporaryDir dir;
    const QString path = dir.filePath("day.mdb");
    writeDay(path);
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(path));
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);

    QWidget owner;
    owner.show();
    ReadProgress progress;
    HeldRead read({"phacur"}, false, &progress, kHeldAt);
    // Presses Cancel as soon as the window offers it, noting the progress line it shows then.
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* cancel = w->findChild<QPushButton*>(QStringLiteral("cancelRead"));
            if (!cancel || !cancel->isVisible() || !cancel->isEnabled())
                continue;
            shown = w->findChild<QLabel*>(QStringLiteral("progressText"))->text();
            cancel->click();
        }
    });
    watch.start(10);
    int rc = CMeasureDb::kOk;
    runWithWaitWindow(
        &owner, S(Str::ReadingDatabaseWait), [&] { rc = read.run(db, QDate(2024, 3, 7), QDate(2024, 3, 7)); },
        &progress);
    watch.stop();

    EXPECT_EQ(rc, CMeasureDb::kStopped);
    ASSERT_EQ(read.points.size(), 1u);
    EXPECT_EQ(read.points[0].size(), std::size_t(kHeldAt)); // the rows read before the stop stay
    EXPECT_EQ(progress.rowsCounted.load(), kRows);
    const QLocale locale;
    // The count is published every 4096 rows, so the window saw the first 4096 of them.
    EXPECT_TRUE(
        shown.contains(viewerText(ViewerText::RowsRead).arg(locale.toString(4096), locale.toString(kRows))))
        << shown.toStdString();
}

} // namespace
