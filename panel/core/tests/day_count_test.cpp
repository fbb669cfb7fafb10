// Day counts back to date-times and calendar fields: the one rounding, at its edges.
#include "core/day_count.h"

#include <gtest/gtest.h>

namespace {

// `ms` milliseconds (a fraction allowed) after midnight of `date`, as a day count.
double after(const QDate& date, double ms) {
    return DayCount::fromDate(date) + ms / double(DayCount::kMsPerDay);
}

TEST(DayCount, RoundsToTheNearestMillisecondAtTheEdges) {
    const QDate day(2024, 3, 7);
    const struct {
        const char* what;
        double days;
        QDate date;
        QTime time;
    } cases[] = {
        {"a whole second as the logger stores it", DayCount::fromDateTime(QDateTime(day, QTime(9, 5, 7))),
         day, QTime(9, 5, 7)},
        {"just under half a millisecond", after(day, 1000.49), day, QTime(0, 0, 1, 0)},
        {"just over half a millisecond", after(day, 1000.51), day, QTime(0, 0, 1, 1)},
        {"half a second stays in its second", after(day, 7500), day, QTime(0, 0, 7, 500)},
        {"the last millisecond of a day", after(day, 86'399'999), day, QTime(23, 59, 59, 999)},
        {"the last half millisecond of a day is the next midnight", after(day, 86'399'999.6), day.addDays(1),
         QTime(0, 0)},
        {"midnight", DayCount::fromDate(day), day, QTime(0, 0)},
        {"day 0", 0.0, QDate(1899, 12, 30), QTime(0, 0)},
        {"before day 0 the days count backwards", -0.25, QDate(1899, 12, 29), QTime(18, 0)},
        {"a day and a half before day 0", -1.5, QDate(1899, 12, 28), QTime(12, 0)},
        {"a moment before day 0 rounds up to it", -1e-10, QDate(1899, 12, 30), QTime(0, 0)},
        {"year 1", DayCount::fromDateTime(QDateTime(QDate(1, 1, 1), QTime(6, 0))), QDate(1, 1, 1),
         QTime(6, 0)},
        {"the last second of year 9999",
         DayCount::fromDateTime(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))), QDate(9999, 12, 31),
         QTime(23, 59, 59)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DayCount::toDateTime(c.days), QDateTime(c.date, c.time));
        EXPECT_EQ(DayCount::toDate(c.days), c.date);
        // The fields are those of the same moment, its milliseconds left out: never the next second.
        const DayCount::Fields f = DayCount::split(c.days);
        EXPECT_EQ(QDate(f.year, f.month, f.day), c.date);
        EXPECT_EQ(QTime(f.hour, f.minute, f.second), QTime(c.time.hour(), c.time.minute(), c.time.second()));
        EXPECT_EQ(DayCount::recordText(c.days),
                  QDateTime(c.date, c.time).toString(QStringLiteral("dd.MM.yyyy / HH:mm:ss")));
    }
}

TEST(DayCount, FieldsRoundTrip) {
    double t = 0;
    ASSERT_TRUE(DayCount::fromFields({2010, 4, 21, 22, 15, 23}, &t));
    const DayCount::Fields f = DayCount::split(t);
    EXPECT_EQ(f.year, 2010);
    EXPECT_EQ(f.month, 4);
    EXPECT_EQ(f.day, 21);
    EXPECT_EQ(f.hour, 22);
    EXPECT_EQ(f.minute, 15);
    EXPECT_EQ(f.second, 23);
    EXPECT_FALSE(DayCount::fromFields({2024, 2, 31, 10, 0, 0}, &t));
    EXPECT_EQ(DayCount::split(2.0).day, 1); // day 2 is 1 January 1900
    EXPECT_EQ(DayCount::recordText(t), "21.04.2010 / 22:15:23");
}

// A stored time text is read back through fromSeconds and fromFields, a logged time is written through
// fromDateTime: for a whole second all three must give the very same count, or the day filters and the
// viewer's search would miss rows at their edges.
TEST(DayCount, WholeSecondsGiveOneCountWhicheverWayTheyCome) {
    EXPECT_EQ(DayCount::fromSeconds(21'600), 0.25);
    EXPECT_EQ(DayCount::fromSeconds(double(DayCount::kSecondsPerDay)), 1.0);
    EXPECT_EQ(DayCount::kMsPerDay, DayCount::kSecondsPerDay * 1000);
    const QDate day(2024, 3, 7);
    for (int second = 0; second < DayCount::kSecondsPerDay; ++second) {
        const QTime time = QTime(0, 0).addSecs(second);
        // UTC: no clock change of the machine's zone moves a time of the day.
        const double logged = DayCount::fromDateTime(QDateTime(day, time, Qt::UTC));
        ASSERT_EQ(DayCount::fromDate(day) + DayCount::fromSeconds(second), logged) << second;
        double fields = 0;
        ASSERT_TRUE(DayCount::fromFields(
            {day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()}, &fields));
        ASSERT_EQ(fields, logged) << second;
    }
}

} // namespace
