// Day counts since 30 December 1899 and the stored time texts.
#include "database/store/db_time.h"

#include <gtest/gtest.h>

namespace {

TEST(DbTimeTest, DayCountsOfKnownMoments) {
    const struct {
        QDateTime time;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(6, 0)), 1.25},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2024, 3, 7), QTime(12, 0)), 45358.5},
        {QDateTime(QDate(1899, 12, 29), QTime(18, 0)), -0.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DayCount::fromDateTime(c.time), c.days) << c.time.toString().toStdString();
        EXPECT_EQ(DayCount::toDateTime(c.days), c.time);
    }
}

TEST(DbTimeTest, RoundTripKeepsTheSecondsAtTheEndOfADay) {
    const QDateTime lastSecond(QDate(2024, 3, 7), QTime(23, 59, 59));
    EXPECT_EQ(DayCount::toDateTime(DayCount::fromDateTime(lastSecond)), lastSecond);
    // A fraction that rounds up to midnight belongs to the next day.
    EXPECT_EQ(DayCount::toDateTime(45359.0 - 1e-10), QDateTime(QDate(2024, 3, 8), QTime(0, 0)));
}

// A stored time read back as a day count shows the date and second it was stored with wherever the
// viewer shows it (labels, chart, error rows, CSV), and the day filters put it on that date too.
TEST(DbTimeTest, AStoredTimeComesBackWithItsDateAndSecond) {
    const struct {
        const char* text;
        QDateTime time;
    } cases[] = {
        {"2024-03-07 09:05:07", QDateTime(QDate(2024, 3, 7), QTime(9, 5, 7))},
        {"2024-03-07 23:59:59", QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59))},
        {"2024-03-07 23:59:59.6", QDateTime(QDate(2024, 3, 7), QTime(23, 59, 59, 600))},
        {"2024-03-08 00:00:00.4", QDateTime(QDate(2024, 3, 8), QTime(0, 0, 0, 400))},
        {"1899-12-29 18:00:00", QDateTime(QDate(1899, 12, 29), QTime(18, 0))},
        {"9999-12-31 23:59:59", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DbTime::fromText(c.text), c.time);
        const DayCount::Fields f = DayCount::split(DbTime::dayCountFromText(c.text).value());
        EXPECT_EQ(QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second)),
                  c.time.addMSecs(-c.time.time().msec()));
    }
}

TEST(DbTimeTest, TextsParseOnlyAsDateTimes) {
    EXPECT_EQ(DbTime::toText(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 7, 999))), "2024-03-07 09:05:07");
    const double expected = DayCount::fromDateTime(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 7)));
    EXPECT_DOUBLE_EQ(DbTime::dayCountFromText("2024-03-07 09:05:07").value(), expected);
    EXPECT_DOUBLE_EQ(DbTime::dayCountFromText("2024-03-07T09:05:07").value(), expected);
    EXPECT_NEAR(DbTime::dayCountFromText("2024-03-07 09:05:07.5").value(), expected + 0.5 / 86400, 1e-9);
    for (const char* bad :
         {"", "2024-03-07", "2024-3-7 09:05:07", "2024-02-30 10:00:00", "2024-03-07 24:00:00",
          "2024-03-07 09:05:07x", "2024-03-07 09:05:07.", "abcd-ef-gh ij:kl:mn"})
        EXPECT_FALSE(DbTime::dayCountFromText(bad).has_value()) << bad;
    EXPECT_FALSE(DbTime::fromText("nonsense").isValid());
}

// The fixed-width reader of consecutive rows keeps the day of the date it read last; every text of a
// table, good or bad, read in sequence, must give what a fresh parse of that text gives, and a good
// text the moment it names.
TEST(DbTimeTest, TextReaderTable) {
    const auto moment = [](int y, int mo, int d, int h, int mi, int s) {
        return DayCount::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
    };
    const struct {
        const char* text;
        std::optional<double> days;
    } table[] = {
        {"2024-03-07 00:00:00", moment(2024, 3, 7, 0, 0, 0)},
        {"2024-03-07 23:59:59", moment(2024, 3, 7, 23, 59, 59)},
        {"2024-03-07 23:59:60", std::nullopt}, // same date, bad second
        {"2024-03-07 12:00:00", moment(2024, 3, 7, 12, 0, 0)},
        {"2024-03-08 00:00:00", moment(2024, 3, 8, 0, 0, 0)}, // the next day
        {"2024-03-0800:00:00", std::nullopt},                 // separator missing, same date digits
        {"2024-03-08T06:30:15", moment(2024, 3, 8, 6, 30, 15)},
        {"2024-02-29 10:00:00", moment(2024, 2, 29, 10, 0, 0)}, // leap day
        {"2023-02-29 10:00:00", std::nullopt},                  // not a leap year
        {"1900-02-29 10:00:00", std::nullopt},                  // a century is not
        {"2000-02-29 10:00:00", moment(2000, 2, 29, 10, 0, 0)}, // the fourth century is
        {"1899-12-30 00:00:00", 0.0},
        {"1899-12-29 18:00:00", -0.25},
        {"0001-01-01 00:00:00", moment(1, 1, 1, 0, 0, 0)},
        {"0000-01-01 00:00:00", std::nullopt}, // no year 0
        {"9999-12-31 23:59:59", moment(9999, 12, 31, 23, 59, 59)},
        {"2024-13-01 00:00:00", std::nullopt},
        {"2024-00-10 00:00:00", std::nullopt},
        {"2024-04-31 00:00:00", std::nullopt},
        {"2024-04-00 00:00:00", std::nullopt},
        {"2024-04-30 24:00:00", std::nullopt},
        {"2024-04-30 23:60:00", std::nullopt},
        {"2024-04-30 2:00:00", std::nullopt},
        {"2024-04-30 02:00:0", std::nullopt},
        {"2024-04-30 02:00:00 ", std::nullopt},
        {"2024-04-30 02:00:00.25", moment(2024, 4, 30, 2, 0, 0) + 0.25 / 86400},
        {"2024-04-30 02:00:00.", std::nullopt},
        {"2024-04-30 02:00:00.2x", std::nullopt},
        {"+024-04-30 02:00:00", std::nullopt},
        {"2024/04/30 02:00:00", std::nullopt},
        {"2024-04-30", std::nullopt},
        {"", std::nullopt},
        {"2024-04-30 02:00:00", moment(2024, 4, 30, 2, 0, 0)}, // good again after the bad ones
    };
    DbTime::TextReader read;
    for (const auto& c : table) {
        const auto once = DbTime::dayCountFromText(c.text);
        const auto inSequence = read(c.text);
        ASSERT_EQ(once.has_value(), c.days.has_value()) << c.text;
        ASSERT_EQ(inSequence.has_value(), c.days.has_value()) << c.text;
        if (c.days) {
            EXPECT_NEAR(*once, *c.days, 1e-9) << c.text;
            EXPECT_EQ(*inSequence, *once) << c.text;
        }
    }
}

// The calendar arithmetic against the date library, over every day of four centuries.
TEST(DbTimeTest, EveryDayOfFourCenturiesMatchesTheDateLibrary) {
    DbTime::TextReader read;
    for (QDate d(1800, 1, 1); d.year() < 2200; d = d.addDays(1)) {
        const QByteArray text = (d.toString(u"yyyy-MM-dd") + QStringLiteral(" 06:00:00")).toLatin1();
        const auto days = read(std::string_view(text.constData(), size_t(text.size())));
        ASSERT_TRUE(days.has_value()) << text.constData();
        ASSERT_EQ(*days, DayCount::fromDate(d) + 0.25) << text.constData();
    }
}

} // namespace
