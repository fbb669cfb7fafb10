#pragma once
// The one definition of the day count that the database, its viewer and the chart share: whole days
// since 30 December 1899, the local time of day as the fraction (06:00 is .25). Days before day 0 count
// backwards continuously (-0.25 is 29 December 1899 18:00). Kept here so the database library and the
// chart need not depend on each other for it.
//
// A day count back to a date-time is rounded to the nearest millisecond, the finest step a stored time
// text carries: the whole seconds the logger writes come back exactly, and a time keeps the date and
// second it was written with (23:59:59.6 stays on its day), as the files' day filters see it.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace DayCount {

// Julian day number of 30 December 1899, day 0.
inline constexpr qint64 kEpochJulianDay = 2'415'019;
inline constexpr qint64 kSecondsPerDay = 86'400;
inline constexpr qint64 kMsPerDay = kSecondsPerDay * 1000;

// Midnight of that day; free of any time zone, so a midnight that a clock change skips still has one.
inline double fromDate(const QDate& date) {
    return double(date.toJulianDay() - kEpochJulianDay);
}

// A span of seconds as days: the fraction of a day it makes (21600 s is .25). Added to a midnight, the
// seconds since that midnight; a whole second gives the same count as fromDateTime.
inline constexpr double fromSeconds(double seconds) {
    return seconds / double(kSecondsPerDay);
}

// Milliseconds kept in the fraction.
inline double fromDateTime(const QDateTime& local) {
    return fromDate(local.date()) + double(local.time().msecsSinceStartOfDay()) / double(kMsPerDay);
}

// The date of a whole day count.
inline QDate dateOf(qint64 wholeDays) {
    return QDate::fromJulianDay(kEpochJulianDay + wholeDays);
}

// The local date-time of a day count, to the nearest millisecond.
QDateTime toDateTime(double days);
// Its date.
QDate toDate(double days);

// Calendar fields of a day count: those of toDateTime, the milliseconds left out.
struct Fields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
Fields split(double days);

// Day count of calendar fields; false when the fields name no real date or time (31 February).
bool fromFields(const Fields& f, double* days);

// "%d.%m.%Y / %H:%M:%S": the viewer's record-time and error-row text.
QString recordText(double days);

} // namespace DayCount
