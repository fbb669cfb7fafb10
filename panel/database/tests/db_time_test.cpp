// Day counts since 30 December 1899 and the stored time texts.
#include "db_time.h"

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
        EXPECT_EQ(DbTime::fromDayCount(c.days), c.time);
    }
}

TEST(DbTimeTest, RoundTripKeepsTheSecondsAtTheEndOfADay) {
    const QDateTime lastSecond(QDate(2024, 3, 7), QTime(23, 59, 59));
    EXPECT_EQ(DbTime::fromDayCount(DayCount::fromDateTime(lastSecond)), lastSecond);
    // A fraction that rounds up to midnight belongs to the next day.
    EXPECT_EQ(DbTime::fromDayCount(45359.0 - 1e-10), QDateTime(QDate(2024, 3, 8), QTime(0, 0)));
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

} // namespace
