// Existing files that are not day files, and logs that do not belong to them: refused when opened for
// logging or viewing, with a message naming the file, and left byte for byte as they were.
#include "core/language.h"
#include "database/store/measure_db.h"
#include "raw_sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDateTime at(int h, int m, int s) {
    return QDateTime(QDate(2024, 3, 7), QTime(h, m, s));
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class DayFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        ASSERT_TRUE(dir.isValid());
    }

    QString pathOf(const QString& name) const { return dir.filePath(name); }

    // A day file the logger wrote `rows` rows into and closed.
    void writeDayFile(const QString& path, int rows) {
        CMeasureDb logger;
        ASSERT_TRUE(logger.setPath(path));
        ASSERT_EQ(logger.open(true), CMeasureDb::kOk);
        ASSERT_EQ(logger.checkTable(true), CMeasureDb::kOk);
        for (int i = 0; i < rows; ++i)
            ASSERT_EQ(logger.appendRow({"Time", "Event", "phacur"}, {at(10, i / 60, i % 60), QString(), 1.5}),
                      CMeasureDb::kOk);
    }

    // The write-ahead log of another database made by `sql`, as it lies beside that database while open,
    // put beside `path` as if it were that file's.
    void putForeignLog(const QString& path, int pageSize, const char* sql) {
        const QString other = pathOf("other.db");
        RawFile raw(other);
        raw.connection.exec(QStringLiteral("PRAGMA page_size = %1").arg(pageSize).toUtf8().constData());
        raw.connection.exec("PRAGMA journal_mode = WAL");
        raw.connection.exec(sql);
        ASSERT_TRUE(QFile::copy(other + "-wal", path + "-wal"));
    }

    // Opens `path` for logging (open and check, creating allowed) or for viewing; the first failing code.
    int openAs(bool logging, const QString& path) {
        CMeasureDb db;
        db.onMessage = [this](const QString& text) { messages << text; };
        if (!db.setPath(path))
            return -100;
        if (const int rc = db.open(logging))
            return rc;
        return db.checkTable(logging);
    }

    QTemporaryDir dir;
    QStringList messages;
};

// Files of other programs, and tables named VX742_table that are not the logger's.
TEST_F(DayFileTest, FilesThatAreNotDayFilesAreRefusedAndLeftAsTheyWere) {
    const QString noTable = "The file holds no table VX742_table: it is not a file of the measurement "
                            "database. It was left unchanged.";
    const struct {
        const char* name;
        const char* sql;
        QString reason;
    } cases[] = {
        {"another table",
         "CREATE TABLE settings (key TEXT, value TEXT); INSERT INTO settings VALUES ('a', 'b')", noTable},
        {"the table in another case", "CREATE TABLE vx742_table (Time DATETIME)", noTable},
        {"a view of that name", "CREATE TABLE t (Time DATETIME); CREATE VIEW VX742_table AS SELECT * FROM t",
         noTable},
        {"a column that must be filled", "CREATE TABLE VX742_table (Time DATETIME, id TEXT NOT NULL)",
         "The table VX742_table of the file has a column \"id\" that keeps the program's rows out. The file "
         "was left unchanged."},
        {"a column of the table in another case", "CREATE TABLE VX742_table (time DATETIME, Event TEXT)",
         "The table VX742_table of the file has a column \"time\" that keeps the program's rows out. The "
         "file was left unchanged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("%1.mdb").arg(c.name));
        {
            RawFile raw(path);
            raw.connection.exec(c.sql);
        }
        const QByteArray before = bytesOf(path);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        for (const bool logging : {true, false}) {
            messages.clear();
            EXPECT_EQ(openAs(logging, path), CMeasureDb::kOpenFailed) << "logging " << logging;
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0], "Cannot open database file.\n('" + path + "')\n\nCMeasureDb:\n" + c.reason)
                << messages[0].toStdString();
        }
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), filesBefore); // no journal or log made either
    }
}

// A log of another database beside a day file: read through it, the file would show the other
// database's tables (or a part of its own pages), and a checkpoint would copy them into it.
TEST_F(DayFileTest, AStrayLogIsRefusedAndNeitherItNorTheFileChanges) {
    const QString foreignLog = "The write-ahead log \"%1-wal\" beside the file belongs to another database. "
                               "The file and the log were left unchanged.";
    const struct {
        const char* name;
        int dayRows;
        int otherPageSize;
        const char* otherSql;
        QString reason; // %1: the day file
    } cases[] = {
        // The other database is smaller: the day's later pages would be hidden.
        {"smaller", 400, 4096, "CREATE TABLE other (a, b); INSERT INTO other VALUES (1, 2)", foreignLog},
        // Larger: its own tables would show instead of the day's.
        {"larger", 3, 4096,
         "CREATE TABLE other (a, b); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
         "< "
         "100) INSERT INTO other SELECT i, randomblob(1000) FROM n",
         "The file holds no table VX742_table: it is not a file of the measurement database. It was left "
         "unchanged."},
        // Pages of another size.
        {"other page size", 3, 1024, "CREATE TABLE other (a, b)", foreignLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pathOf(QStringLiteral("VX742_db(07032024) %1.mdb").arg(c.name));
        writeDayFile(path, c.dayRows);
        putForeignLog(path, c.otherPageSize, c.otherSql);
        QFile::remove(pathOf("other.db"));
        QFile::remove(pathOf("other.db-wal"));
        QFile::remove(pathOf("other.db-shm"));
        const QByteArray file = bytesOf(path), log = bytesOf(path + "-wal");
        for (const bool logging : {true, false}) {
            messages.clear();
            EXPECT_EQ(openAs(logging, path), CMeasureDb::kOpenFailed) << "logging " << logging;
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0],
                      "Cannot open database file.\n('" + path + "')\n\nCMeasureDb:\n" + c.reason.arg(path))
                << messages[0].toStdString();
            EXPECT_EQ(bytesOf(path), file);
            EXPECT_EQ(bytesOf(path + "-wal"), log);
        }
        // Without the stray log the day's rows are all there.
        ASSERT_TRUE(QFile::remove(path + "-wal"));
        QFile::remove(path + "-shm");
        EXPECT_EQ(RawFile(path).texts("SELECT count(*) FROM VX742_table"),
                  QStringList{QString::number(c.dayRows)});
    }
}

// What is no day file yet but holds nothing to lose becomes one: a file whose making was cut short
// before its table (the logger killed at that moment), and an empty file.
TEST_F(DayFileTest, AFileHoldingNothingYetBecomesADayFile) {
    const QString unfinished = pathOf("unfinished.mdb");
    RawFile(unfinished).connection.exec("PRAGMA journal_mode = WAL");
    QFile empty(pathOf("empty.mdb"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const QString& path : {unfinished, empty.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(openAs(true, path), CMeasureDb::kOk);
        EXPECT_EQ(RawFile(path).columns("VX742_table").size(), 41u);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

} // namespace
