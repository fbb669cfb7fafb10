#pragma once
// The one definition of the day count that the database, its viewer and the chart share: whole days
// since 30 December 1899, the local time of day as the fraction (06:00 is .25). Kept here so the
// database library and the chart need not depend on each other for it.
#include <QDate>
#include <QDateTime>

namespace DayCount {

// Julian day number of 30 December 1899, day 0.
inline constexpr qint64 kEpochJulianDay = 2'415'019;
inline constexpr qint64 kMsPerDay = 86'400'000;

// Midnight of that day; free of any time zone, so a midnight that a clock change skips still has one.
inline double fromDate(const QDate& date) {
    return double(date.toJulianDay() - kEpochJulianDay);
}

// Milliseconds kept in the fraction.
inline double fromDateTime(const QDateTime& local) {
    return fromDate(local.date()) + double(local.time().msecsSinceStartOfDay()) / double(kMsPerDay);
}

// The date of a whole day count.
inline QDate dateOf(qint64 wholeDays) {
    return QDate::fromJulianDay(kEpochJulianDay + wholeDays);
}

} // namespace DayCount
