// The viewer's CSV export without widgets: one line per row of the table, the header in the current
// language, numbers and fields as the format wants them whatever the locale.
#include "database/viewer_model/series_csv.h"

#include "core/day_count.h"
#include "core/language.h"
#include "database/viewer_model/viewer_texts.h"
#include "db_files.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One row of a read: its time (a wall-clock second of 7 March 2024) and one value per column.
CDbSample sample(int h, int m, int s, std::optional<double> value) {
    return {DayCount::fromDateTime(at(2024, 3, 7, h, m, s)), QString(), value};
}

TEST(SeriesCsv, HeaderNamesTheQuantitiesInTheCurrentLanguage) {
    for (unsigned language : {CLanguage::kRussian, CLanguage::kEnglish}) {
        CLanguage::set(language);
        const QString csv = rowsCsv(
            S(Str::AlarmTimeColumn),
            {{S(Str::SeriesCurrentA), CDbType::Float}, {S(Str::SeriesLineVoltageA), CDbType::Integer}},
            {{}, {}});
        // Captions with commas are quoted; the line ends with CRLF.
        EXPECT_EQ(csv, S(Str::AlarmTimeColumn) + ",\"" + S(Str::SeriesCurrentA) + "\",\"" +
                           S(Str::SeriesLineVoltageA) + "\"\r\n")
            << language;
    }
    EXPECT_EQ(CLanguage::text(Str::AlarmTimeColumn, CLanguage::kRussian), QString::fromUtf8("Время"));
    CLanguage::set(CLanguage::kEnglish);
    EXPECT_EQ(viewerText(ViewerText::ExportCsvTip, CLanguage::kEnglish),
              viewerText(ViewerText::ExportCsvTip));
    EXPECT_NE(viewerText(ViewerText::ExportCsvTip, CLanguage::kRussian),
              viewerText(ViewerText::ExportCsvTip));
}

TEST(SeriesCsv, EveryRowIsALineAlsoRowsThatShareASecond) {
    // Two loggers writing one file: their rows meet in the same second and must not be merged. Float
    // values as the logger stores them (single precision widened), an integer column with empty cells,
    // a row with no value at all, and a row without a time, which has nothing to be placed by.
    const std::vector<std::vector<CDbSample>> rows = {
        {sample(10, 0, 0, double(5.7f)),
         sample(10, 0, 0, double(0.987f)),
         sample(10, 0, 1, std::nullopt),
         {std::nullopt, QString(), 1.0},
         sample(10, 0, 2, 3.0)},
        {sample(10, 0, 0, 231.0),
         sample(10, 0, 0, std::nullopt),
         sample(10, 0, 1, std::nullopt),
         {std::nullopt, QString(), 2.0},
         sample(10, 0, 2, -5.0)},
    };
    EXPECT_EQ(rowsCsv("Time", {{"I", CDbType::Float}, {"U", CDbType::Integer}}, rows),
              "Time,I,U\r\n"
              "2024-03-07 10:00:00,5.7,231\r\n"
              "2024-03-07 10:00:00,0.987,\r\n"
              "2024-03-07 10:00:01,,\r\n"
              "2024-03-07 10:00:02,3,-5\r\n");
}

TEST(SeriesCsv, FieldsAndNumbersFollowTheFormatNotTheLocale) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); // a decimal comma where it counts
    EXPECT_EQ(csvNumber(double(5.7f), CDbType::Float), "5.7");
    EXPECT_EQ(csvNumber(1234567.0, CDbType::Float), "1234567");
    EXPECT_EQ(csvNumber(0.1, CDbType::DateTime), "0.1");
    EXPECT_EQ(csvNumber(-40000.0, CDbType::Integer), "-40000");
    EXPECT_EQ(csvNumber(2.5, CDbType::Integer), "2.5"); // not whole: not cut
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(csvField("plain text"), "plain text");
    EXPECT_EQ(csvField("a, b"), "\"a, b\"");
    EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csvField("cr\r"), "\"cr\r\"");
}

TEST(SeriesCsv, AFileReadBackIsExportedRowForRow) {
    CLanguage::set(CLanguage::kEnglish);
    QTemporaryDir dir;
    const QString day = dir.filePath("day.mdb");
    // Two sessions' rows interleaved in one second, as two panels logging into one file leave them.
    writeDatabase(day, {{at(2024, 3, 7, 10, 0, 0), "EVENT_START", 5.0, 1},
                        {at(2024, 3, 7, 10, 0, 0), "EVENT_START", 6.0, 2},
                        {at(2024, 3, 7, 10, 0, 1), "", 7.0, std::nullopt},
                        {at(2024, 3, 7, 10, 0, 1), "", std::nullopt, 4}});
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(day));
    ASSERT_EQ(db.open(false), CMeasureDb::kOk);
    std::vector<std::vector<CDbSample>> rows;
    ASSERT_EQ(db.readRange({"phacur", "device_errors"}, QDate(2024, 3, 7), QDate(2024, 3, 7), rows),
              CMeasureDb::kOk);
    const QString text = rowsCsv("Time", {{"I", CDbType::Float}, {"E", CDbType::Integer}}, rows);
    // Rows of one second may come in either order.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.takeFirst(), "Time,I,E");
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"", "2024-03-07 10:00:00,5,1", "2024-03-07 10:00:00,6,2",
                                  "2024-03-07 10:00:01,,4", "2024-03-07 10:00:01,7,"}));

    ASSERT_TRUE(writeCsvFile(dir.filePath("out.csv"), text));
    QFile file(dir.filePath("out.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "\xEF\xBB\xBF" + text.toUtf8());
    EXPECT_FALSE(writeCsvFile(dir.filePath("no/such/folder/out.csv"), text));
}

} // namespace
