/*
 * Converts between day counts and calendar fields or Qt dates. Counts become fields in split()
 * alone, so toDateTime(), toDate() and recordText() share one rounding; numbering the days is left
 * to DayCount.
 */
#include "ole_time.h"

#include "day_count.h"

#include <cmath>

namespace OleTime {
namespace {
constexpr qint64 kSecondsPerDay = 86400;
} // namespace

Fields split(double dayCount) {
    // Rounding comes before the split into day and time, so a count less than half a second short
    // of midnight becomes 00:00:00 of the next day.
    const qint64 totalSeconds = std::llround(dayCount * double(kSecondsPerDay));
    qint64 days = totalSeconds / kSecondsPerDay;
    qint64 secondOfDay = totalSeconds % kSecondsPerDay;
    // Integer division truncates toward zero: -0.25 gives day 0 and second -21600, corrected here
    // to day -1 and 18:00.
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    const QDate date = DayCount::dateOf(days);
    Fields f;
    f.year = date.year();
    f.month = date.month();
    f.day = date.day();
    f.hour = int(secondOfDay / 3600);
    f.minute = int(secondOfDay / 60 % 60);
    f.second = int(secondOfDay % 60);
    return f;
}

bool fromFields(const Fields& f, double* dayCount) {
    const QDate date(f.year, f.month, f.day);
    // On failure *dayCount is left untouched.
    if (!date.isValid() || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 ||
        f.second > 59)
        return false;
    *dayCount = fromDate(date) + double(f.hour * 3600 + f.minute * 60 + f.second) / double(kSecondsPerDay);
    return true;
}

double fromDate(const QDate& date) {
    return DayCount::fromDate(date);
}

double fromDateTime(const QDateTime& dt) {
    return DayCount::fromDateTime(dt);
}

QDateTime toDateTime(double dayCount) {
    const Fields f = split(dayCount);
    return QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
}

QDate toDate(double dayCount) {
    const Fields f = split(dayCount);
    return QDate(f.year, f.month, f.day);
}

QString recordText(double dayCount) {
    const Fields f = split(dayCount);
    return QString::asprintf("%02d.%02d.%04d / %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                             f.second);
}

} // namespace OleTime
