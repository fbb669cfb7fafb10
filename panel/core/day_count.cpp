#include "core/day_count.h"

#include <cmath>

namespace {

// The date and the time of day of a day count, to the nearest millisecond. Kept apart from QDateTime
// so that a time a clock change skips keeps its fields.
struct Moment {
    QDate date;
    QTime time;
};

Moment momentOf(double days) {
    double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * double(DayCount::kMsPerDay));
    if (ms >= DayCount::kMsPerDay) { // rounding reached the next midnight
        whole += 1.0;
        ms -= DayCount::kMsPerDay;
    }
    return {DayCount::dateOf(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms))};
}

} // namespace

namespace DayCount {

QDateTime toDateTime(double days) {
    const Moment m = momentOf(days);
    return QDateTime(m.date, m.time);
}

QDate toDate(double days) {
    return momentOf(days).date;
}

Fields split(double days) {
    const Moment m = momentOf(days);
    return {m.date.year(), m.date.month(), m.date.day(), m.time.hour(), m.time.minute(), m.time.second()};
}

bool fromFields(const Fields& f, double* days) {
    const QDate date(f.year, f.month, f.day);
    if (!date.isValid() || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 ||
        f.second > 59)
        return false;
    *days = fromDate(date) + fromSeconds(double(f.hour * 3600 + f.minute * 60 + f.second));
    return true;
}

QString recordText(double days) {
    const Fields f = split(days);
    return QString::asprintf("%02d.%02d.%04d / %02d:%02d:%02d", f.day, f.month, f.year, f.hour, f.minute,
                             f.second);
}

} // namespace DayCount
