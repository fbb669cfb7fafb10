// CMeasureDb against real SQLite files in a temporary folder.
#include "core/language.h"
#include "core/paths.h"
#include "database/store/db_time.h"
#include "database/store/measure_db.h"
#include "raw_sqlite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

// Drives CMeasureDb against real SQLite files, each test in its own temporary folder. A test
// mostly takes the object through setPath, open and checkTable in that order, then appends, reads
// or clears, and compares the result codes and the collected message texts. What must be true on
// disk is checked through RawFile, a second connection that bypasses the class. Child processes
// are used where folder permissions or a sudden kill matter, and they report back through their
// exit status.
QDateTime at(int year, int month, int day, int h, int m, int s) {
    return QDateTime(QDate(year, month, day), QTime(h, m, s));
}

// Runs `body` as a user that the folder's permission bits apply to: root ignores them, so as root the
// body runs in a child process that has become "nobody". Returns what the body returned.
int runWithoutRootPowers(const std::function<int()>& body) {
    // Without root the body runs in this very process. As root it runs in a copy of it, so a body
    // should hand back its result through the return value and not through captured variables.
    if (geteuid() != 0)
        return body();
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group any more. Status 100 marks a failed switch, so a body should not return it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        // _exit ends the child at once, without exit handlers or a second flush of output buffers
        // copied from the parent. An exit status holds 8 bits, so the body's result must lie
        // within 0 to 255.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that ended by a signal has no exit status; 101 stands for that case and fails a
    // comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

class MeasureDbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The tests compare message texts literally, so the language has to be fixed before the
        // first message.
        CLanguage::set(CLanguage::kEnglish);
        ASSERT_TRUE(dir.isValid());
        // Messages are collected instead of shown, so that a test can check the wording and also
        // that a step stayed silent.
        db.onMessage = [this](const QString& text) { messages << text; };
    }

    QString pathOf(const QString& name) const { return dir.filePath(name); }

    // Opens a file the way the logging thread does.
    void openForLogging(CMeasureDb& target, const QString& path) {
        // The ASSERT macros return without a value, which is why this helper is void and reports
        // failures itself, whereas openForViewing hands the code to tests that expect a failure.
        ASSERT_TRUE(target.setPath(path));
        ASSERT_EQ(target.open(true), CMeasureDb::kOk);
        ASSERT_EQ(target.checkTable(true), CMeasureDb::kOk);
    }
    // Opens a file the way the viewer does; returns the first non-zero code.
    int openForViewing(CMeasureDb& target, const QString& path) {
        // setPath gives a bool and not a code, so its failure gets a number of its own.
        if (!target.setPath(path))
            return -100;
        if (const int rc = target.open(false))
            return rc;
        return target.checkTable(false);
    }

    // Writes through the fixture's db only. A missing phacur is passed as monostate, and a null
    // QDateTime makes a row without a time.
    int append(const QDateTime& time, std::optional<double> phacur, const QString& event = {}) {
        return db.appendRow({"Time", "Event", "phacur"},
                            {time, event, phacur ? CDbValue(*phacur) : CDbValue(std::monostate{})});
    }

    // Declared before db and therefore destroyed after it, so the folder is removed only once the
    // database object is gone.
    QTemporaryDir dir;
    CMeasureDb db;
    QStringList messages;
};

TEST_F(MeasureDbTest, CreatesTheDayFileWithTheTableInColumnOrder) {
    const QString path = pathOf(CMeasureDb::dayFileName(QDate(2024, 3, 7)));
    EXPECT_EQ(QFileInfo(path).fileName(), "VX742_db(07032024).mdb");
    openForLogging(db, path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(db.fileName(), "VX742_db(07032024)");
    EXPECT_EQ(db.extension(), ".mdb");
    EXPECT_EQ(db.folder(), dir.path() + '/');
    // Crash safety: the logger's files keep a write-ahead log while they are open.
    EXPECT_EQ(RawFile(path).texts("PRAGMA journal_mode"), QStringList{"wal"});
    db.close();

    RawFile raw(path);
    const auto columns = raw.columns("VX742_table");
    ASSERT_EQ(columns.size(), 41u);
    const auto& fields = CMeasureDb::columns();
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].first, fields[i].name) << i;
    EXPECT_EQ(columns[0].second, "DATETIME");
    EXPECT_EQ(columns[1].second, "VARCHAR(50)");
    EXPECT_EQ(columns[2].second, "REAL");           // enapower
    EXPECT_EQ(columns[14].second, "INTEGER");       // apvtime
    EXPECT_EQ(columns[40].first, "device_version"); // last
    // Closed, the file has a rollback journal again, so that users who may only read it can open it.
    EXPECT_EQ(raw.texts("PRAGMA journal_mode"), QStringList{"delete"});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, OperationsRefuseOutOfOrderUse) {
    // No path has been set yet, so open refuses before it touches the disk.
    EXPECT_EQ(db.open(true), CMeasureDb::kFolderNotReady);
    EXPECT_EQ(db.checkTable(true), CMeasureDb::kNotOpen);
    EXPECT_EQ(db.createTable(), CMeasureDb::kNotOpen);
    EXPECT_EQ(append(at(2024, 3, 7, 1, 0, 0), 1.0), CMeasureDb::kNotOpen);
    int count = 7;
    // Counting on a closed object gives kReadFailed, not the kNotOpen of the calls above.
    EXPECT_EQ(db.countRows(count), CMeasureDb::kReadFailed);

    ASSERT_TRUE(db.setPath(pathOf("no-extension")));
    // setPath accepts a name without an extension; it is open that refuses it.
    EXPECT_EQ(db.open(true), CMeasureDb::kPathIncomplete);

    openForLogging(db, pathOf("a.mdb"));
    EXPECT_EQ(db.open(true), CMeasureDb::kAlreadyOpen);
    // A new path closes the open file first.
    ASSERT_TRUE(db.setPath(pathOf("b.mdb")));
    EXPECT_FALSE(db.isOpen());
    // Calls in the wrong order are told by their code alone; none of them raises a message.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, ViewerDoesNotCreateMissingFiles) {
    ASSERT_TRUE(db.setPath(pathOf("missing.mdb")));
    EXPECT_EQ(db.open(false), CMeasureDb::kOpenFailed);
    EXPECT_FALSE(QFileInfo::exists(pathOf("missing.mdb")));
    ASSERT_EQ(messages.size(), 1);
    // Only the start is compared, because the engine's own wording follows.
    EXPECT_TRUE(
        messages[0].startsWith("Cannot open database file.\n('" + pathOf("missing.mdb") + "')\n\nSQLite"))
        << messages[0].toStdString();
}

TEST_F(MeasureDbTest, FolderWhoseParentIsMissingFailsWith225) {
    const QString path = pathOf("no/such/VX742_db(07032024).mdb");
    // Just the last folder of a path is created. Here "no" is absent as well, so "no/such" cannot
    // be made, and nothing is left behind.
    EXPECT_FALSE(db.setPath(path));
    EXPECT_FALSE(db.folderReady());
    // A failed setPath leaves no half-set path: all three parts are empty, and the open below
    // finds no folder ready.
    EXPECT_TRUE(db.fileName().isEmpty() && db.folder().isEmpty() && db.extension().isEmpty());
    EXPECT_EQ(messages, QStringList{"Not possible to create folder for database.\n('" + path + "')"});
    EXPECT_EQ(db.open(true), CMeasureDb::kFolderNotReady);
    EXPECT_FALSE(QDir(pathOf("no")).exists());
}

TEST_F(MeasureDbTest, EmptyPathMeansTodaysFileInTheDefaultFolder) {
    // The override moves the default folder into the temporary one. It is shared by the whole
    // process, so it is reset below before other tests run.
    AppPaths::setHomeOverride(dir.path());
    EXPECT_TRUE(db.setPath(QString()));
    EXPECT_TRUE(QFileInfo(pathOf("Database")).isDir());
    EXPECT_EQ(db.folder(), pathOf("Database") + '/');
    EXPECT_EQ(db.fileName(), CMeasureDb::dayBaseName(QDate::currentDate()));
    // The folder exists now, which is no error.
    CMeasureDb again;
    EXPECT_TRUE(again.setPath(QString()));
    AppPaths::setHomeOverride(QString());
    EXPECT_TRUE(messages.isEmpty());
}

// A file written by an older program: the table lacks the later columns and has one of its own.
TEST_F(MeasureDbTest, MissingColumnsAreAppendedOnlyWhenCreatingIsAllowed) {
    const QString path = pathOf("old.mdb");
    {
        RawFile raw(path);
        raw.connection.exec(
            "CREATE TABLE VX742_table (Time DATETIME, Event VARCHAR(50), enapower REAL, legacy TEXT)");
        raw.connection.exec(
            "INSERT INTO VX742_table VALUES ('2024-03-07 10:00:00', 'EVENT_START', 1.5, 'x')");
    }
    CMeasureDb viewer;
    viewer.onMessage = db.onMessage;
    // With creating disallowed, checkTable reports the incomplete table and leaves it alone,
    // without a message.
    EXPECT_EQ(openForViewing(viewer, path), CMeasureDb::kTableInvalid);
    viewer.close();

    openForLogging(db, path);
    db.close();
    RawFile raw(path);
    const auto columns = raw.columns("VX742_table");
    // The 41 known columns and "legacy" make 42. Three known ones were there already, so 38 are
    // appended behind the four old columns.
    ASSERT_EQ(columns.size(), 42u);
    EXPECT_EQ(columns[3].first, "legacy");
    const auto& fields = CMeasureDb::columns();
    // "legacy" sits at index 3 and shifts the later known columns by one: field 3 is found at
    // column 4, field 40 at column 41.
    for (size_t i = 3; i < fields.size(); ++i)
        EXPECT_EQ(columns[i + 1].first, fields[i].name) << i;
    EXPECT_EQ(raw.texts("SELECT Event FROM VX742_table"), QStringList{"EVENT_START"});

    // The extra column does not make the table invalid for the viewer; only the known ones have to
    // be present.
    EXPECT_EQ(openForViewing(viewer, path), CMeasureDb::kOk);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, FilesThatAreNoDatabaseFailToOpenWith227) {
    QFile garbage(pathOf("garbage.mdb"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes give the file a plausible size, but it does not begin with the header of an
    // SQLite database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();

    // A valid file cut short inside its first page.
    const QString truncated = pathOf("truncated.mdb");
    openForLogging(db, truncated);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(append(at(2024, 3, 7, 10, 0, i % 60), i), CMeasureDb::kOk);
    // Closing the last connection moves the rows from the write-ahead log into the main file, so
    // the cut below hits a complete database.
    db.close();
    ASSERT_TRUE(QFile::resize(truncated, 3000));

    for (const QString& path : {pathOf("garbage.mdb"), truncated}) {
        // Permission to create must not lead open to replace an existing file it cannot read, so
        // both modes have to fail alike.
        for (bool createAllowed : {false, true}) {
            // Emptied for each attempt, so that exactly one message per failed open can be
            // checked.
            messages.clear();
            ASSERT_TRUE(db.setPath(path));
            EXPECT_EQ(db.open(createAllowed), CMeasureDb::kOpenFailed) << path.toStdString();
            EXPECT_FALSE(db.isOpen());
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].startsWith("Cannot open database file.\n('" + path + "')"));
        }
    }
    EXPECT_EQ(QFileInfo(pathOf("garbage.mdb")).size(), 4096); // left as it was
}

TEST_F(MeasureDbTest, CorruptRowsFailReadsWithoutTakingTheObjectDown) {
    const QString path = pathOf("corrupt.mdb");
    openForLogging(db, path);
    db.close();
    // The connection is a temporary that closes at the end of this statement, which brings all
    // 2000 rows into the main file before its bytes are overwritten.
    RawFile(path).connection.exec(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
        "INSERT INTO VX742_table (Time, phacur) "
        "SELECT datetime('2024-03-07 10:00:00', '+' || i || ' seconds'), i FROM n");
    {
        // Keep page 1 (the schema), scribble over the pages that hold the rows.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Makes sure that enough pages lie behind offset 8192 for the overwriting to hit the rows.
        ASSERT_GT(size, 16384);
        file.seek(8192);
        file.write(QByteArray(int(size - 8192), '\xA5'));
    }
    CMeasureDb viewer;
    viewer.onMessage = db.onMessage;
    // Opening and checking the table still succeed, because they need the schema and not the
    // damaged rows.
    ASSERT_EQ(openForViewing(viewer, path), CMeasureDb::kOk);
    int count = -5;
    EXPECT_EQ(viewer.countRows(count), CMeasureDb::kReadFailed);
    std::vector<CDbSample> samples;
    EXPECT_EQ(viewer.readRange("phacur", std::nullopt, std::nullopt, samples), CMeasureDb::kReadFailed);
    // Both reads fail, yet just one message arrives.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cannot read data from database.\n\nSQLite"))
        << messages[0].toStdString();
}

TEST_F(MeasureDbTest, EmptyTableHasNoTimesAndZeroRows) {
    openForLogging(db, pathOf("empty.mdb"));
    int count = -5;
    EXPECT_EQ(db.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 0);
    QDateTime time;
    // Without a row there is no time to give. That counts as a failed read, though a silent one,
    // while counting, clearing and reading a range succeed on an empty table.
    EXPECT_EQ(db.firstTime(time), CMeasureDb::kReadFailed);
    EXPECT_EQ(db.lastTime(time), CMeasureDb::kReadFailed);
    EXPECT_EQ(db.clear(), CMeasureDb::kOk);
    std::vector<CDbSample> samples;
    EXPECT_EQ(db.readRange("phacur", std::nullopt, std::nullopt, samples), CMeasureDb::kOk);
    EXPECT_TRUE(samples.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, CountTimesAndClear) {
    openForLogging(db, pathOf("rows.mdb"));
    ASSERT_EQ(append(at(2024, 3, 7, 10, 0, 5), 1.0), CMeasureDb::kOk);
    ASSERT_EQ(append(at(2024, 3, 6, 9, 0, 0), 2.0), CMeasureDb::kOk); // written out of order
    ASSERT_EQ(append(QDateTime(), 3.0), CMeasureDb::kOk);             // a row without a time
    int count = 0;
    ASSERT_EQ(db.countRows(count), CMeasureDb::kOk);
    // The row without a time is counted, but it takes no part in the first and last time checked
    // below.
    EXPECT_EQ(count, 3);
    QDateTime first, last;
    ASSERT_EQ(db.firstTime(first), CMeasureDb::kOk);
    ASSERT_EQ(db.lastTime(last), CMeasureDb::kOk);
    EXPECT_EQ(first, at(2024, 3, 6, 9, 0, 0));
    EXPECT_EQ(last, at(2024, 3, 7, 10, 0, 5));

    EXPECT_EQ(db.clear(), CMeasureDb::kOk);
    ASSERT_EQ(db.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, ReadRangeIncludesWholeDaysInTimeOrder) {
    openForLogging(db, pathOf("range.mdb"));
    // Each value is the row's rank in time, so an expected result reads as a rising sequence
    // although the rows are stored shuffled.
    const std::vector<std::pair<QDateTime, double>> rows = {
        {at(2024, 3, 8, 0, 0, 0), 5},    {at(2024, 3, 5, 0, 0, 0), 1},   {at(2024, 3, 7, 23, 59, 59), 4},
        {at(2024, 3, 4, 23, 59, 59), 0}, {at(2024, 3, 6, 12, 30, 0), 3}, {at(2024, 3, 5, 0, 0, 1), 2},
    };
    for (const auto& [time, value] : rows)
        ASSERT_EQ(append(time, value, value == 1 ? "EVENT_START" : ""), CMeasureDb::kOk);
    ASSERT_EQ(append(at(2024, 3, 6, 13, 0, 0), std::nullopt), CMeasureDb::kOk); // no value

    // Turns a range into a list of values, with -1 for a row that has none. The read is checked
    // with EXPECT because ASSERT cannot be used in a lambda that returns a value.
    const auto values = [&](std::optional<QDate> from, std::optional<QDate> to) {
        std::vector<CDbSample> samples;
        EXPECT_EQ(db.readRange("phacur", from, to, samples), CMeasureDb::kOk);
        std::vector<double> result;
        for (const CDbSample& s : samples)
            result.push_back(s.value.value_or(-1));
        return result;
    };
    const QDate march5(2024, 3, 5), march7(2024, 3, 7);
    // Both days count in full: 5 March 00:00:00 (1) and 7 March 23:59:59 (4) are in, while 4 March
    // 23:59:59 (0) and 8 March 00:00:00 (5) are out. The -1 is the row of 6 March 13:00 without a
    // value.
    EXPECT_EQ(values(march5, march7), (std::vector<double>{1, 2, 3, -1, 4}));
    EXPECT_EQ(values(std::nullopt, march7), (std::vector<double>{0, 1, 2, 3, -1, 4}));
    EXPECT_EQ(values(march7, std::nullopt), (std::vector<double>{4, 5}));
    EXPECT_EQ(values(std::nullopt, std::nullopt), (std::vector<double>{0, 1, 2, 3, -1, 4, 5}));
    // A range whose end lies before its start is empty, not an error.
    EXPECT_EQ(values(march7, march5), std::vector<double>{});

    std::vector<CDbSample> samples;
    ASSERT_EQ(db.readRange("phacur", march5, march5, samples), CMeasureDb::kOk);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].event, "EVENT_START");
    EXPECT_EQ(samples[1].event, "");
    ASSERT_TRUE(samples[0].time.has_value());
    EXPECT_DOUBLE_EQ(*samples[0].time, DayCount::fromDateTime(at(2024, 3, 5, 0, 0, 0)));
    EXPECT_TRUE(messages.isEmpty());
}

// Collects what readRows hands over; `onRow` may act in the middle of the read.
struct CollectedRows : CDbRowReader {
    // The width must equal the number of columns asked for, as row() copies that many values from
    // a bare pointer.
    explicit CollectedRows(std::size_t columns) : width(columns) {}
    // A read may begin twice. The second pass delivers every row again, so what the first one gave
    // has to be dropped. The hook runs after the counter is raised but before the lists are
    // emptied.
    void begin() override {
        ++begins;
        if (onBegin)
            onBegin();
        times.clear();
        starts.clear();
        values.clear();
    }
    // The hook runs after the row is stored, so times.size() already includes the current row.
    void row(const CDbRow& r) override {
        times.push_back(r.time);
        starts.push_back(r.sessionStart);
        values.insert(values.end(), r.values, r.values + width);
        if (onRow)
            onRow();
    }
    std::size_t width;
    int begins = 0;
    std::vector<double> times;
    std::vector<bool> starts;
    std::vector<double> values; // width per row
    std::function<void()> onRow;
    std::function<void()> onBegin;
};

// The one-pass read gives the rows of readRange with a time, in the same order: whether the file was
// written in time order (read as stored) or not (read again sorted by the engine).
TEST_F(MeasureDbTest, ReadRowsGivesTheRowsOfReadRange) {
    for (const bool shuffled : {false, true}) {
        CMeasureDb file;
        const QString path = pathOf(shuffled ? "shuffled.mdb" : "ordered.mdb");
        openForLogging(file, path);
        for (int i = 0; i < 300; ++i) {
            // Shuffled, k climbs by 7 up to 294 at i = 42 and then falls to 1 at i = 43, the first
            // row that is earlier than the one before it.
            const int k = shuffled ? (i * 7) % 300 : i; // 7 and 300 share no factor: every k once
            // One row every 20 minutes makes 72 a day. The last, k = 299, falls on 9 March 03:40,
            // so five dates are touched.
            const QDateTime time = at(2024, 3, 5, 0, 0, 0).addSecs(k * 1200); // five days
            ASSERT_EQ(file.appendRow({"Time", "Event", "phacur", "lnavol"},
                                     {time, QString(k % 50 == 0 ? "EVENT_START" : ""),
                                      k % 9 == 0 ? CDbValue(std::monostate{}) : CDbValue(k * 0.5),
                                      CDbValue(std::int64_t(380 + k % 7))}),
                      CMeasureDb::kOk);
        }
        ASSERT_EQ(file.appendRow({"Event", "phacur"}, {QString("EVENT_START"), 1.0}),
                  CMeasureDb::kOk); // no time
        for (const auto& [from, to] :
             {std::pair<std::optional<QDate>, std::optional<QDate>>{std::nullopt, std::nullopt},
              {QDate(2024, 3, 6), QDate(2024, 3, 7)}}) {
            std::vector<std::vector<CDbSample>> whole;
            ASSERT_EQ(file.readRange({"phacur", "lnavol"}, from, to, whole), CMeasureDb::kOk);
            CollectedRows rows(2);
            ASSERT_EQ(file.readRows({"phacur", "lnavol"}, from, to, rows), CMeasureDb::kOk);
            // The two-day range also meets a step back when shuffled: it holds k = 72 to 215, and
            // after 210 the next stored k within it is 78.
            EXPECT_EQ(rows.begins, shuffled ? 2 : 1) << "the stored order is read first";
            // r counts the rows readRows delivered and i those of readRange. They drift apart when
            // a row without a time is skipped.
            std::size_t r = 0;
            for (std::size_t i = 0; i < whole[0].size(); ++i) {
                const CDbSample& a = whole[0][i];
                if (!a.time)
                    continue;
                ASSERT_LT(r, rows.times.size());
                EXPECT_EQ(rows.times[r], *a.time);
                EXPECT_EQ(rows.starts[r], a.event == "EVENT_START");
                // readRows has no optional values: a missing one arrives as NaN, which equals
                // nothing and needs isnan.
                if (a.value)
                    EXPECT_EQ(rows.values[2 * r], *a.value);
                else
                    EXPECT_TRUE(std::isnan(rows.values[2 * r]));
                // The values lie flat, two per row, so row r has phacur at 2r and lnavol at 2r +
                // 1.
                EXPECT_EQ(rows.values[2 * r + 1], whole[1][i].value.value_or(-1));
                ++r;
            }
            // Catches surplus rows, which the loop over readRange's rows would not notice.
            EXPECT_EQ(r, rows.times.size());
            int counted = 0;
            // The count with bounds has to agree with readRange for the same bounds.
            ASSERT_EQ(file.countRows(from, to, counted), CMeasureDb::kOk);
            EXPECT_EQ(std::size_t(counted), whole[0].size());
        }
        // The count and both ends of the table in one pass, as the three operations give them.
        int count = 0, together = 0;
        QDateTime first, last, firstTogether, lastTogether;
        ASSERT_EQ(file.countRows(count), CMeasureDb::kOk);
        ASSERT_EQ(file.firstTime(first), CMeasureDb::kOk);
        ASSERT_EQ(file.lastTime(last), CMeasureDb::kOk);
        ASSERT_EQ(file.countAndTimes(together, firstTogether, lastTogether), CMeasureDb::kOk);
        EXPECT_EQ(together, count);
        EXPECT_EQ(firstTogether, first);
        EXPECT_EQ(lastTogether, last);
    }
    EXPECT_TRUE(messages.isEmpty());
}

// Setting the stop flag ends a read at the next row, and also while the engine sorts a file written
// out of time order; neither raises a message.
TEST_F(MeasureDbTest, ReadRowsStopsWhenAsked) {
    openForLogging(db, pathOf("stop.mdb"));
    {
        RawFile raw(pathOf("stop.mdb"));
        // One transaction spares a commit for each of the 20000 rows.
        SqliteTransaction transaction(raw.connection);
        SqliteStatement insert =
            raw.connection.prepare("INSERT INTO VX742_table (Time, phacur) VALUES (?1, ?2)");
        for (int i = 0; i < 20000; ++i) {
            // The stored seconds run 8, 9, 5, 11, so the read in stored order breaks off at the
            // eleventh row and begins again sorted.
            const int k = i == 10 ? 5 : i; // one row early on comes too late
            insert.bindText(1, DbTime::toText(at(2024, 3, 7, 0, 0, 0).addSecs(k)));
            insert.bindDouble(2, i);
            insert.step();
            // A statement has to be reset before new values can be bound to it.
            insert.reset();
        }
        transaction.commit();
    }
    std::atomic<bool> stop{false};
    CollectedRows rows(1);
    // Stopped in the middle of the sorted read.
    rows.onRow = [&] {
        // begins == 2 limits the stop to the sorted pass.
        if (rows.begins == 2 && rows.times.size() == 100)
            stop = true;
    };
    EXPECT_EQ(db.readRows({"phacur"}, std::nullopt, std::nullopt, rows, &stop), CMeasureDb::kStopped);
    // Exactly 100: the flag set while row 100 was handled takes effect before row 101 is
    // delivered.
    EXPECT_EQ(rows.times.size(), 100u);
    // Stopped as the read starts over, before the engine has sorted.
    stop = false;
    CollectedRows again(1);
    again.onBegin = [&] {
        if (again.begins == 2)
            stop = true; // the late row was met: the engine is about to sort
    };
    EXPECT_EQ(db.readRows({"phacur"}, std::nullopt, std::nullopt, again, &stop), CMeasureDb::kStopped);
    EXPECT_EQ(again.begins, 2);
    // The lists were emptied by the second begin and no row followed, so the stop took effect
    // before the sorted pass delivered anything.
    EXPECT_TRUE(again.times.empty());
    // Without the flag the same read goes through.
    stop = false;
    CollectedRows whole(1);
    EXPECT_EQ(db.readRows({"phacur"}, std::nullopt, std::nullopt, whole, &stop), CMeasureDb::kOk);
    // The rows of the abandoned first pass are not counted twice, because begin() dropped them.
    EXPECT_EQ(whole.times.size(), 20000u);
    EXPECT_TRUE(messages.isEmpty());
}

// A caller that has just found every row inside the range lets the read step the whole table and
// apply the range itself. Whatever the file holds in Time (texts at and beside the bounds, texts that
// are no date-time, NULL, numbers, a blob spelling a date), the rows handed over are the ones the
// engine's own condition picks, in stored order or, for a file out of order, sorted.
TEST_F(MeasureDbTest, ReadRowsAppliesTheRangeAsTheEngineDoes) {
    const char* const times[] = {
        "'2024-03-05 23:59:59'",                     // just before 6 March
        "'2024-03-06 00:00:00'",                     // the lower bound itself
        "'2024-03-06 12:00:00'",                     //
        "NULL",                                      //
        "20240307",                                  // a number sorts before every text
        "45358.5",                                   //
        "'2024-03-07 08:00:00.5'",                   // a fraction of a second
        "'2024-03-07 09:00:00'",                     //
        "'2024-03-07 25:00:00'",                     // in the range as text, but no time of day
        "'2024-03-07'",                              // a date alone
        "'2024-03-07 11:00:00 '",                    // a blank too many
        "X'323032342D30332D30372031323A30303A3030'", // "2024-03-07 12:00:00" as a blob, which sorts after
                                                     // every text
        "'2024-03-07 23:59:59'",                     // the last moment of 7 March
        "'2024-03-07T10:00:00'",                     // 'T' sorts after ' ', so after the day's other times
        "'2024-03-08 00:00:00'",                     // the upper bound, left out
        "'2024-03-09 00:00:00'",                     //
    };
    for (const bool inOrder : {true, false}) {
        const QString path = pathOf(inOrder ? "odd-times.mdb" : "odd-times-unordered.mdb");
        CMeasureDb file;
        openForLogging(file, path);
        {
            RawFile raw(path);
            int k = 0;
            for (const char* time : times) {
                const QString sql =
                    QStringLiteral("INSERT INTO VX742_table (Time, Event, phacur, lnavol) "
                                   "VALUES (%1, '%2', %3, %4)")
                        .arg(QLatin1String(time), k % 4 == 1 ? "EVENT_START" : "",
                             k % 5 == 3 ? "NULL" : QString::number(k * 1.5), QString::number(k));
                raw.connection.exec(sql.toUtf8().constData());
                ++k;
            }
            if (!inOrder) // a row late by an hour makes the stored order useless
                raw.connection.exec(
                    "INSERT INTO VX742_table (Time, phacur) VALUES ('2024-03-07 08:30:00', 1)");
        }
        using Range = std::pair<std::optional<QDate>, std::optional<QDate>>;
        for (const auto& [from, to] :
             {Range{std::nullopt, std::nullopt}, Range{QDate(2024, 3, 6), QDate(2024, 3, 7)},
              Range{QDate(2024, 3, 7), std::nullopt}, Range{std::nullopt, QDate(2024, 3, 6)}}) {
            const QString how =
                QStringLiteral("%1 to %2%3")
                    .arg(from ? from->toString(Qt::ISODate) : "-", to ? to->toString(Qt::ISODate) : "-",
                         inOrder ? "" : ", out of order");
            CollectedRows byEngine(2), byReader(2);
            ASSERT_EQ(file.readRows({"phacur", "lnavol"}, from, to, byEngine), CMeasureDb::kOk);
            ASSERT_EQ(file.readRows({"phacur", "lnavol"}, from, to, byReader, nullptr, true),
                      CMeasureDb::kOk);
            EXPECT_FALSE(byEngine.times.empty()) << qPrintable(how);
            EXPECT_EQ(byReader.times, byEngine.times) << qPrintable(how);
            EXPECT_EQ(byReader.starts, byEngine.starts) << qPrintable(how);
            const auto spelled = [](std::vector<double> v) { // NaN equal to NaN
                for (double& x : v)
                    x = std::isnan(x) ? -1.0 : x;
                return v;
            };
            EXPECT_EQ(spelled(byReader.values), spelled(byEngine.values)) << qPrintable(how);
            EXPECT_EQ(byReader.begins, byEngine.begins) << qPrintable(how);
            const bool holdsTheLateRow = !to || *to >= QDate(2024, 3, 7);
            EXPECT_EQ(byEngine.begins, inOrder || !holdsTheLateRow ? 1 : 2) << qPrintable(how);
        }
    }
    EXPECT_TRUE(messages.isEmpty());
}

// The count and both ends of the table are read again only when the file changed: through another
// connection (the logger's rows) or through this object itself.
TEST_F(MeasureDbTest, CountAndTimesFollowEveryChangeOfTheFile) {
    const QString path = pathOf("facts.mdb");
    openForLogging(db, path);
    ASSERT_EQ(append(at(2024, 3, 7, 10, 0, 0), 1.0), CMeasureDb::kOk);
    CMeasureDb viewer;
    ASSERT_EQ(openForViewing(viewer, path), CMeasureDb::kOk);
    const auto facts = [](CMeasureDb& of) {
        int count = -1;
        QDateTime first, last;
        EXPECT_EQ(of.countAndTimes(count, first, last), CMeasureDb::kOk);
        return std::tuple{count, first, last};
    };
    EXPECT_EQ(facts(viewer), std::tuple(1, at(2024, 3, 7, 10, 0, 0), at(2024, 3, 7, 10, 0, 0)));
    EXPECT_EQ(facts(viewer), facts(viewer));
    ASSERT_EQ(append(at(2024, 3, 7, 11, 0, 0), 2.0), CMeasureDb::kOk); // the logger's connection
    EXPECT_EQ(facts(viewer), std::tuple(2, at(2024, 3, 7, 10, 0, 0), at(2024, 3, 7, 11, 0, 0)));
    EXPECT_EQ(facts(db), facts(viewer));
    ASSERT_EQ(append(at(2024, 3, 7, 9, 0, 0), 3.0), CMeasureDb::kOk); // this object's own
    EXPECT_EQ(facts(db), std::tuple(3, at(2024, 3, 7, 9, 0, 0), at(2024, 3, 7, 11, 0, 0)));
    ASSERT_EQ(viewer.clear(), CMeasureDb::kOk);
    int count = -1;
    QDateTime first = at(2000, 1, 1, 0, 0, 0), last = first; // an empty table has no times to give
    ASSERT_EQ(viewer.countAndTimes(count, first, last), CMeasureDb::kOk);
    EXPECT_EQ(std::tuple(count, first, last),
              std::tuple(0, at(2000, 1, 1, 0, 0, 0), at(2000, 1, 1, 0, 0, 0)));
    EXPECT_EQ(std::get<0>(facts(db)), 0);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, ReadRangeTakesColumnNamesOnlyFromTheTable) {
    openForLogging(db, pathOf("names.mdb"));
    ASSERT_EQ(append(at(2024, 3, 7, 1, 0, 0), 1.0), CMeasureDb::kOk);
    std::vector<CDbSample> samples;
    // Column names have to match the known ones exactly. "PHACUR" is refused although the engine
    // ignores case, and the name with a quote and further SQL never gets to run, as the row still
    // present below shows.
    for (const char* column : {"nosuch", "phacur\" FROM VX742_table; DROP TABLE VX742_table; --", "PHACUR"})
        EXPECT_EQ(db.readRange(column, std::nullopt, std::nullopt, samples), CMeasureDb::kReadFailed);
    int count = 0;
    ASSERT_EQ(db.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 1);
    // Appending refuses unknown names too, with message 230.
    EXPECT_EQ(db.appendRow({"Time", "nosuch"}, {at(2024, 3, 7, 1, 0, 0), 1.0}), CMeasureDb::kAppendFailed);
    // Names and values have to be equal in number.
    EXPECT_EQ(db.appendRow({"Time"}, {}), CMeasureDb::kAppendFailed);
    // Both messages come from the two appends; the three refused reads raised none.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("Cannot add data to database.\n\n"));
}

TEST_F(MeasureDbTest, ReaderAndWriterShareAFileWithoutLocking) {
    const QString path = pathOf("shared.mdb");
    openForLogging(db, path);
    ASSERT_EQ(append(at(2024, 3, 7, 1, 0, 0), 1.0), CMeasureDb::kOk);

    CMeasureDb viewer;
    viewer.onMessage = db.onMessage;
    ASSERT_EQ(openForViewing(viewer, path), CMeasureDb::kOk);
    // A raw reader holding a read transaction open does not stop the writer either.
    RawFile raw(path);
    raw.connection.exec("BEGIN");
    // BEGIN alone takes no snapshot; the first read does. This query therefore has to come before
    // the appends for the later count to stay at 1.
    EXPECT_EQ(raw.texts("SELECT count(*) FROM VX742_table"), QStringList{"1"});
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(append(at(2024, 3, 7, 1, 0, i), i), CMeasureDb::kOk);
    EXPECT_EQ(raw.texts("SELECT count(*) FROM VX742_table"), QStringList{"1"}); // its snapshot
    raw.connection.exec("COMMIT");
    int count = 0;
    ASSERT_EQ(viewer.countRows(count), CMeasureDb::kOk);
    // One row from before the viewer opened and twenty appended since; the viewer sees them
    // without reopening.
    EXPECT_EQ(count, 21);
    // The viewer's clear is a write as well; the logger goes on appending afterwards.
    EXPECT_EQ(viewer.clear(), CMeasureDb::kOk);
    ASSERT_EQ(append(at(2024, 3, 7, 2, 0, 0), 1.0), CMeasureDb::kOk);
    ASSERT_EQ(viewer.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(MeasureDbTest, AppendedRowsSurviveTheProcessBeingKilled) {
    const QString path = pathOf("killed.mdb");
    // The fixture's db is not opened in this test, because an SQLite connection must not be
    // carried across a fork.
    const pid_t child = fork();
    if (child == 0) {
        CMeasureDb writer;
        if (!writer.setPath(path) || writer.open(true) || writer.checkTable(true))
            _exit(1);
        for (int i = 0; i < 5; ++i)
            if (writer.appendRow({"Time", "phacur"}, {at(2024, 3, 7, 1, 0, i), double(i)}))
                _exit(2);
        // SIGKILL cannot be caught, so no destructor runs and the log is not merged into the main
        // file. The next line is reached only if raising the signal fails.
        raise(SIGKILL); // no close, no checkpoint
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by signal is the wanted end. A normal exit means an earlier step failed: 1 for
    // preparing the file, 2 for appending.
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed with " << WEXITSTATUS(status);
    ASSERT_TRUE(QFileInfo::exists(path + "-wal")); // the rows are still only in the log

    CMeasureDb viewer;
    // The first connection after the kill recovers the log, so the viewer finds the rows although
    // it opens without permission to create.
    ASSERT_EQ(openForViewing(viewer, path), CMeasureDb::kOk);
    int count = 0;
    ASSERT_EQ(viewer.countRows(count), CMeasureDb::kOk);
    EXPECT_EQ(count, 5);
}

TEST_F(MeasureDbTest, ViewerReadsAFileInAReadOnlyFolder) {
    const QString folder = pathOf("readonly");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/VX742_db(07032024).mdb";
    openForLogging(db, path);
    ASSERT_EQ(append(at(2024, 3, 7, 1, 0, 0), 5.5), CMeasureDb::kOk);
    ASSERT_EQ(append(at(2024, 3, 7, 1, 0, 1), 6.5), CMeasureDb::kOk);
    // After a clean close the log is merged and removed, so the reader needs nothing but the
    // database file.
    db.close();
    // The file itself stays writable for the reader; only the folder refuses new files.
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    if (geteuid() == 0) {
        // As root the file belongs to root, so it is handed to the user the body will run as.
        ASSERT_EQ(chown(path.toLocal8Bit().constData(), 65534, 65534), 0);
    }
    // Entering and listing stay allowed, but no file can be added, and a write-ahead log needs
    // companion files beside the database.
    ASSERT_EQ(chmod(folder.toLocal8Bit().constData(), 0555), 0);

    // Assertions made in a child process would be lost to this one, so each step returns a number
    // of its own that names the failing one.
    const int result = runWithoutRootPowers([&] {
        CMeasureDb viewer;
        if (viewer.setPath(path) != true || viewer.open(false) != 0 || viewer.checkTable(false) != 0)
            return 1;
        // The viewer got in despite asking for no special mode, and the object tells that it can
        // only read.
        if (!viewer.isReadOnly())
            return 6;
        int count = 0;
        if (viewer.countRows(count) != 0 || count != 2)
            return 2;
        std::vector<CDbSample> samples;
        if (viewer.readRange("phacur", std::nullopt, std::nullopt, samples) != 0 || samples.size() != 2 ||
            samples[1].value != 6.5)
            return 3;
        viewer.close();
        // The logger cannot use the folder: a clean failure with message 227.
        CMeasureDb logger;
        QString message;
        logger.onMessage = [&](const QString& text) { message = text; };
        // The same file the viewer could read is refused when open(true) asks for writing. For a
        // file that does not exist yet, the code and the message below differ.
        if (!logger.setPath(path) || logger.open(true) != CMeasureDb::kOpenFailed ||
            !message.startsWith("Cannot open database file."))
            return 4;
        // Nor create a new file there.
        if (!logger.setPath(folder + "/new.mdb") || logger.open(true) != CMeasureDb::kCreateFailed ||
            !message.startsWith("Cannot create database file."))
            return 5;
        return 0;
    });
    // Write permission is given back before the result is checked, as the temporary folder could
    // not be emptied without it.
    chmod(folder.toLocal8Bit().constData(), 0755);
    EXPECT_EQ(result, 0);
}

} // namespace
