// Several writers on one day's file: making the table at the same moment, and telling whether a file is
// in use before it is deleted.
#include "core/language.h"
#include "database/store/measure_db.h"
#include "raw_sqlite.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Two panels started together on a new day (or both crossing midnight) open and prepare the same new
// file at the same moment. Both must end with the table and no message; repeated on fresh files so that
// the two meet at every step of the preparation.
TEST(SharedDayFile, TwoWritersPreparingANewFileAtOnceBothSucceed) {
    CLanguage::set(CLanguage::kEnglish);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr int kFiles = 30;
    std::mutex lock;
    QStringList messages;
    int failures = 0;
    for (int f = 0; f < kFiles; ++f) {
        const QString path = dir.filePath(QStringLiteral("day%1.mdb").arg(f));
        std::atomic<int> ready{0};
        const auto writer = [&](int id) {
            CMeasureDb db;
            db.onMessage = [&](const QString& text) {
                std::lock_guard guard(lock);
                messages << text;
            };
            ready.fetch_add(1);
            while (ready.load() < 2) {
            } // both go at once
            const bool ok = db.setPath(path) && db.open(true) == CMeasureDb::kOk &&
                            db.checkTable(true) == CMeasureDb::kOk &&
                            db.appendRow({"Time", "lnavol"},
                                         {QDateTime::currentDateTime(), std::int64_t(id)}) == CMeasureDb::kOk;
            if (!ok) {
                std::lock_guard guard(lock);
                ++failures;
            }
        };
        std::thread a(writer, 1), b(writer, 2);
        a.join();
        b.join();
        RawFile raw(path);
        EXPECT_EQ(raw.texts("SELECT lnavol FROM VX742_table ORDER BY lnavol"), (QStringList{"1", "2"}))
            << "file " << f;
        EXPECT_EQ(raw.columns(CMeasureDb::kTableName).size(), std::size_t(CMeasureDb::kColumnCount));
    }
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
}

TEST(SharedDayFile, AFileIsInUseWhileAWriterHoldsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("VX742_db(07032024).mdb");
    EXPECT_FALSE(CMeasureDb::fileInUse(path)); // missing
    {
        CMeasureDb logger;
        ASSERT_TRUE(logger.setPath(path));
        ASSERT_EQ(logger.open(true), CMeasureDb::kOk);
        ASSERT_EQ(logger.checkTable(true), CMeasureDb::kOk);
        EXPECT_TRUE(CMeasureDb::fileInUse(path));
        // Another spelling of the same file is the same file.
        EXPECT_TRUE(CMeasureDb::fileInUse(dir.path() + "/./VX742_db(07032024).mdb"));

        // Any connection that holds the file makes it busy, a reader's as well (which is why the viewer
        // lets go of a file before deleting it).
        CMeasureDb viewer;
        ASSERT_TRUE(viewer.setPath(path));
        ASSERT_EQ(viewer.open(false), CMeasureDb::kOk);
        logger.close();
        EXPECT_TRUE(CMeasureDb::fileInUse(path));
        viewer.close();
        EXPECT_FALSE(CMeasureDb::fileInUse(path));
    }
    EXPECT_TRUE(QFile::exists(path));

    // Neither a file of another kind nor an empty one is ever taken for busy.
    QFile other(dir.filePath("notes.mdb"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not a database at all");
    other.close();
    EXPECT_FALSE(CMeasureDb::fileInUse(other.fileName()));
}

} // namespace
