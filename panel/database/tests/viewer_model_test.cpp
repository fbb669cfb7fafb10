// The viewer's logic on real files written by CMeasureDb: session breaks, alarm rows, listing, sizes,
// backup names and copies, and the typed date-time texts.
#include "database/viewer_model/viewer_model.h"

#include "core/language.h"
#include "database/viewer_model/copy_database.h"
#include "db_files.h"
#include "session/alarm_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for tests that write real database files. Each test works in a temporary folder of its
// own, and the language is set to English first because the expected texts, such as "1.5 Kb" and
// the alarm names, depend on it.
class ViewerModelTest : public ::testing::Test {
  protected:
    ViewerModelTest() { CLanguage::set(CLanguage::kEnglish); }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Reads one column of the file whole: it opens it as a reader does, without asking for the
    // table to be made, and leaves both date bounds empty. The checks are EXPECT because ASSERT
    // returns without a value and cannot stand in a function that returns rows, so a failed step
    // is reported and the rows read so far come back.
    std::vector<CDbSample> read(const QString& file, const char* column) {
        CMeasureDb db;
        EXPECT_TRUE(db.setPath(file));
        EXPECT_EQ(db.open(false), CMeasureDb::kOk);
        EXPECT_EQ(db.checkTable(false), CMeasureDb::kOk);
        std::vector<CDbSample> rows;
        EXPECT_EQ(db.readRange(QLatin1String(column), std::nullopt, std::nullopt, rows), CMeasureDb::kOk);
        return rows;
    }
    QTemporaryDir dir;
};

// Turns a date-time into the day count that chart points carry, through the same DayCount the
// viewer uses, so that expected and drawn times can be compared as numbers.
double day(const QDateTime& t) {
    return DayCount::fromDateTime(t);
}

TEST_F(ViewerModelTest, SecondSessionDropsTheLineToZeroAcrossTheGap) {
    writeDatabase(path("two.mdb"), {{at(2024, 3, 7, 10, 0, 0), "EVENT_START", 5.0, 0},
                                    {at(2024, 3, 7, 10, 0, 1), "", 6.0, 0},
                                    {QDateTime(), "", 99.0, 0}, // no time: skipped
                                    {at(2024, 3, 7, 10, 0, 2), "EVENT_STOP", std::nullopt, 0},
                                    {at(2024, 3, 7, 12, 0, 0), "EVENT_START", 8.0, 0},
                                    {at(2024, 3, 7, 12, 0, 1), "", 9.0, 0}});
    // Five rows with a time become six points. The stop row has no current and gives 0 at
    // 10:00:02; the next start gives 0 at 12:00:00 and then its own 8.0 at the same moment.
    // Between the sessions the line therefore lies on zero instead of sloping from 6 to 8.
    const std::vector<CUltraGraphData> points = seriesPoints(read(path("two.mdb"), "phacur"));
    const double stop = day(at(2024, 3, 7, 10, 0, 2)), start = day(at(2024, 3, 7, 12, 0, 0));
    const std::vector<std::pair<double, double>> want = {{day(at(2024, 3, 7, 10, 0, 0)), 5.0},
                                                         {day(at(2024, 3, 7, 10, 0, 1)), 6.0},
                                                         {stop, 0.0},
                                                         {start, 0.0},
                                                         {start, 8.0},
                                                         {day(at(2024, 3, 7, 12, 0, 1)), 9.0}};
    ASSERT_EQ(points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Times are in days, so 1e-9 is about 0.09 ms, far below the one-second step between the
        // rows.
        EXPECT_NEAR(points[i].time, want[i].first, 1e-9) << i;
        EXPECT_NEAR(points[i].value, want[i].second, 1e-6) << i;
    }
}

TEST_F(ViewerModelTest, SeveralColumnsInOneReadMatchTheirSingleReads) {
    writeDatabase(path("cols.mdb"), {{at(2024, 3, 7, 10, 0, 5), "", 2.0, 7},
                                     {at(2024, 3, 7, 10, 0, 0), "EVENT_START", std::nullopt, 1},
                                     {at(2024, 3, 8, 0, 0, 0), "", 3.0, 0}});
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(path("cols.mdb")));
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);
    std::vector<std::vector<CDbSample>> both;
    const QDate day(2024, 3, 7);
    // The same day serves as both bounds, which takes in that whole day: the rows of 10:00:00 and
    // 10:00:05 belong to it, while the one at midnight of 8 March does not.
    ASSERT_EQ(db.readRange(QStringList{"phacur", "device_errors"}, day, day, both), CMeasureDb::kOk);
    ASSERT_EQ(both.size(), 2u);
    // Element c of the joint read belongs to the c-th name of the request. It must agree row by
    // row with a read of that column alone, in time, event and value, empty values included.
    for (int c = 0; c < 2; ++c) {
        std::vector<CDbSample> single;
        ASSERT_EQ(db.readRange(c == 0 ? "phacur" : "device_errors", day, day, single), CMeasureDb::kOk);
        ASSERT_EQ(both[std::size_t(c)].size(), single.size());
        for (std::size_t i = 0; i < single.size(); ++i) {
            EXPECT_EQ(both[std::size_t(c)][i].time, single[i].time);
            EXPECT_EQ(both[std::size_t(c)][i].event, single[i].event);
            EXPECT_EQ(both[std::size_t(c)][i].value, single[i].value);
        }
    }
    EXPECT_EQ(both[0].size(), 2u);  // 8 March is outside
    EXPECT_FALSE(both[0][0].value); // time order: the NULL current of 10:00:00 first
    // One unknown name fails the joint read as a whole, even though the other column exists.
    EXPECT_EQ(db.readRange(QStringList{"phacur", "nosuch"}, day, day, both), CMeasureDb::kReadFailed);
}

// The viewer's one-pass read gives the points and alarm rows that reading the rows whole and
// converting them gives, also for a file written out of time order, and reports every row as read.
TEST_F(ViewerModelTest, SeriesReadMatchesTheRowsReadWhole) {
    // The rows hold the awkward cases together: no time, no current, no alarm word, a row stored
    // after later ones, and a row of another day. Six of the eight fall on 7 March.
    std::vector<TestRow> rows = {{at(2024, 3, 7, 10, 0, 0), "EVENT_START", 5.0, 0},
                                 {at(2024, 3, 7, 10, 0, 1), "", 6.0, 5},
                                 {QDateTime(), "", 99.0, 7}, // no time
                                 {at(2024, 3, 7, 10, 0, 2), "EVENT_STOP", std::nullopt, 5},
                                 {at(2024, 3, 7, 12, 0, 0), "EVENT_START", 8.0, 4},
                                 {at(2024, 3, 7, 12, 0, 1), "", 9.0, std::nullopt},
                                 {at(2024, 3, 7, 11, 0, 0), "", 7.0, 6}, // written late
                                 {at(2024, 3, 8, 0, 0, 0), "", 1.0, 1}}; // another day
    writeDatabase(path("read.mdb"), rows);
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(path("read.mdb")));
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);
    // Two passes: one bounded to 7 March, where the row without a time cannot match, and one
    // without bounds, which takes in the whole file.
    for (const auto& [from, to] :
         {std::pair<std::optional<QDate>, std::optional<QDate>>{QDate(2024, 3, 7), QDate(2024, 3, 7)},
          {std::nullopt, std::nullopt}}) {
        std::vector<std::vector<CDbSample>> whole;
        ASSERT_EQ(db.readRange(QStringList{"phacur", "device_errors"}, from, to, whole), CMeasureDb::kOk);
        ReadProgress progress;
        SeriesRead read({"phacur"}, true, &progress);
        ASSERT_EQ(read.run(db, from, to), CMeasureDb::kOk);
        const std::vector<CUltraGraphData> points = seriesPoints(whole[0]);
        ASSERT_EQ(read.points.size(), 1u);
        ASSERT_EQ(read.points[0].size(), points.size());
        // The comparison is exact, without a tolerance: both ways start from the same stored
        // values and must do the same arithmetic on them.
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(read.points[0][i].time, points[i].time) << i;
            EXPECT_EQ(read.points[0][i].value, points[i].value) << i;
        }
        const std::vector<CListDataItem> alarms = errorRows(whole[1]);
        ASSERT_EQ(read.errors.size(), alarms.size());
        for (std::size_t i = 0; i < alarms.size(); ++i) {
            EXPECT_EQ(read.errors[i].bit, alarms[i].bit);
            EXPECT_EQ(read.errors[i].time, alarms[i].time);
        }
        // The unbounded pass counts 8 rows but reports 7 as read, because the row without a time
        // is counted and then passed over. In the one-day pass both numbers are 6.
        EXPECT_EQ(progress.rowsCounted.load(), int(whole[0].size()));
        EXPECT_EQ(progress.rowsRead.load(), int(whole[0].size()) - (from ? 0 : 1)); // the timeless row
    }
}

TEST_F(ViewerModelTest, ErrorRowsListRaisedBitsOnly) {
    writeDatabase(path("alarms.mdb"), {{at(2024, 3, 7, 1, 0, 0), "EVENT_START", 1.0, 0},
                                       {at(2024, 3, 7, 1, 0, 1), "", 1.0, 5},
                                       {at(2024, 3, 7, 1, 0, 2), "", 1.0, 5},
                                       {at(2024, 3, 7, 1, 0, 3), "", 1.0, std::nullopt},
                                       {at(2024, 3, 7, 1, 0, 4), "", 1.0, 4},
                                       {at(2024, 3, 7, 1, 0, 5), "", 1.0, 6}});
    // A row appears when a bit goes from 0 to 1. The word 5 raises bits 0 and 2, which gives two
    // rows at 01:00:01; the repeated 5 and the missing word add nothing; 4 merely drops bit 0; 6
    // raises bit 1, which gives the third row at 01:00:05.
    const std::vector<CListDataItem> rows = errorRows(read(path("alarms.mdb"), "device_errors"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].bit, "0");
    EXPECT_EQ(rows[0].name, S(Str::AlarmMainThreshold));
    EXPECT_EQ(rows[0].code, alarmRecord(0)->code);
    EXPECT_EQ(rows[0].time, "07.03.2024 / 01:00:01");
    EXPECT_EQ(rows[1].bit, "2");
    EXPECT_EQ(rows[1].name, S(Str::AlarmOvercurrent));
    EXPECT_EQ(rows[1].time, "07.03.2024 / 01:00:01");
    EXPECT_EQ(rows[2].bit, "1");
    EXPECT_EQ(rows[2].code, alarmRecord(1)->code);
    EXPECT_EQ(rows[2].time, "07.03.2024 / 01:00:05");
    // the link-lost bit of a full 32-bit word
    const std::vector<CListDataItem> lan =
        errorRows({{day(at(2024, 3, 7, 2, 0, 0)), "", double(0x80000000u)}});
    // The word arrives as a double holding 2147483648, which is above the largest signed 32-bit
    // number, so it has to be taken as unsigned for bit 31 to be found. It also shows that a bit
    // already set in the first sample counts as raised.
    ASSERT_EQ(lan.size(), 1u);
    EXPECT_EQ(lan[0].bit, "31");
}

TEST_F(ViewerModelTest, ListingShowsDatabaseFilesWithSizes) {
    // A folder that is missing and a folder without database files give the same empty result,
    // which the dialog treats as a failed listing.
    EXPECT_FALSE(listDatabaseFiles(path("missing")));
    EXPECT_FALSE(listDatabaseFiles(dir.path())); // no database file yet
    const struct {
        const char* name;
        qint64 size;
    } files[] = {{"a.mdb", 512}, {"b.mdb", 1536}, {"c.mdb", 3145728}, {"notes.txt", 10}};
    for (const auto& f : files) {
        QFile file(path(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The files are only given a length and hold no database, so the listing has to go by the
        // name: notes.txt is left out and three entries remain.
        file.resize(f.size);
    }
    const auto listed = listDatabaseFiles(dir.path());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ((*listed)[0].name, "c.mdb"); // the last one found goes on top
    // Units step by 1024: 3145728 is 3 × 1024 × 1024, and 1536 is 1.5 × 1024. Below 1024 the
    // number of bytes is shown whole.
    EXPECT_EQ(fileSizeText((*listed)[0].size), "3.0 Mb");
    EXPECT_EQ(fileSizeText((*listed)[1].size), "1.5 Kb");
    EXPECT_EQ(fileSizeText((*listed)[2].size), "512 bytes");
    EXPECT_EQ(fileDateText((*listed)[2].created), QDate::currentDate().toString("dd.MM.yyyy"));
    // The LL suffix matters: 2 shifted by 30 no longer fits an int. The second value is 1024 Gb
    // exactly, the point from which the text no longer gives a figure.
    EXPECT_EQ(fileSizeText(2LL << 30), "2.0 Gb");
    EXPECT_EQ(fileSizeText(1LL << 40), "> 1024 Gb");
    EXPECT_EQ(fileSizeText(1023), "1023 bytes");
    EXPECT_EQ(fileSizeText(1024), "1.0 Kb");
}

TEST_F(ViewerModelTest, ListingFolderOfAPath) {
    // A path to a database file is cut back to its folder, a folder is kept, and an empty path
    // falls back to the default. The result ends in a slash in all three cases, which the dialog
    // needs because it joins folder and file name without adding one.
    EXPECT_EQ(listingFolder("/data/db/VX742_db(07032024).mdb", "/home/Database"), "/data/db/");
    EXPECT_EQ(listingFolder("/data/db", "/home/Database"), "/data/db/");
    EXPECT_EQ(listingFolder("", "/home/Database"), "/home/Database/");
}

TEST_F(ViewerModelTest, BackupNameFromFirstAndLastDay) {
    // Day, month and year are joined without padding or separators: 5 March 2024 gives 532024 and
    // 17 March 2024 gives 1732024.
    EXPECT_EQ(backupFileName(QDate(2024, 3, 5), QDate(2024, 3, 17), ".mdb"), "532024-1732024.mdb");
    EXPECT_EQ(backupFileName(QDate(2023, 12, 31), QDate(2024, 1, 1), ".mdb"), "31122023-112024.mdb");
}

TEST_F(ViewerModelTest, BackupCopyHoldsRowsOfAFileStillBeingLogged) {
    CMeasureDb logger; // keeps the file open with its write-ahead log, as the logging thread does
    ASSERT_TRUE(logger.setPath(path("live.mdb")));
    ASSERT_EQ(logger.open(true), CMeasureDb::kOk);
    ASSERT_EQ(logger.checkTable(true), CMeasureDb::kOk);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(logger.appendRow({"Time", "phacur"}, {at(2024, 3, 7, 1, 0, i), double(i)}),
                  CMeasureDb::kOk);
    // The logger is still connected here, so its rows may still sit in the write-ahead log. A
    // plain copy of the main file could lack them; the count of 50 below shows that the copy takes
    // them in.
    ASSERT_TRUE(copyDatabaseFile(path("live.mdb"), path("copy.mdb")));
    EXPECT_EQ(read(path("copy.mdb"), "phacur").size(), 50u);
    ASSERT_TRUE(copyDatabaseFile(path("live.mdb"), path("copy.mdb"))); // replaces the copy
    // A copy that fails must leave nothing behind, neither the target nor the ".part" file beside
    // it.
    EXPECT_FALSE(copyDatabaseFile(path("none.mdb"), path("copy2.mdb")));
    EXPECT_FALSE(QFile::exists(path("copy2.mdb")));
    EXPECT_FALSE(QFile::exists(path("copy2.mdb.part")));
}

TEST_F(ViewerModelTest, BackupOfAJetFileIsAByteCopy) {
    // The genuine Jet file of the database tests (panel/database/tests/data).
    const QString jet = QStringLiteral(VX_DB_TEST_DATA_DIR "/users-jet4.mdb");
    ASSERT_TRUE(QFile::exists(jet));
    ASSERT_TRUE(copyDatabaseFile(jet, path("532024-532024.mdb")));
    QFile original(jet), copy(path("532024-532024.mdb"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
}

// Each field is checked against its own range, but the day is not checked against the month:
// 31.2.2024 is accepted as text. Turning the fields into a time is what refuses it.
TEST(GoToText, ParsingTable) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"4.5.2010 22:15:43", true},         {"21.04.2010 22:15:23", true}, {" 4.5.2010   22:15:43", true},
        {"4.5.2010 22:15:43 extra", true}, // what follows six fields is not read
        {"4.5.2010 22:15", false},           {"0.5.2010 22:15:43", false},  {"4.5.1969 22:15:43", false},
        {"32.5.2010 22:15:43", false},       {"4.13.2010 22:15:43", false}, {"4.5.3001 22:15:43", false},
        {"4.5.2010 24:00:00", false},        {"4.5.2010 23:60:00", false},  {"4.5.2010 23:59:60", false},
        {"-4.5.2010 22:15:43", false},       {"4/5/2010 22:15:43", false},  {"", false},
        {"99999999999.5.2010 1:1:1", false}, {"31.2.2024 10:00:00", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseGoToText(c.text).has_value(), c.accepted) << c.text;
    const auto f = parseGoToText("4.5.2010 22:15:43");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->day, 4);
    EXPECT_EQ(f->month, 5);
    EXPECT_EQ(f->year, 2010);
    EXPECT_EQ(f->second, 43);
    double t = 0;
    EXPECT_FALSE(DayCount::fromFields(*parseGoToText("31.2.2024 10:00:00"), &t)); // passes, yet no such day
    // Day and month come out unpadded and the time is padded to two digits, a form the parser
    // above accepts again.
    EXPECT_EQ(goToStartText(day(at(2010, 4, 21, 2, 5, 3))), "21.4.2010 02:05:03");
}

// The slash between date and time and all six fields are required, while padding and the spaces
// around the slash are optional. A double-click on an alarm row relies on this to get from the
// row's text back to a time.
TEST(ErrorRowTime, ReadsBackTheListText) {
    EXPECT_TRUE(parseErrorRowTime("07.03.2024 / 10:00:05"));
    EXPECT_TRUE(parseErrorRowTime("7.3.2024/10:0:5"));
    EXPECT_FALSE(parseErrorRowTime("07.03.2024 10:00:05"));
    EXPECT_FALSE(parseErrorRowTime("07.03.2024 / 10:00"));
}

} // namespace
