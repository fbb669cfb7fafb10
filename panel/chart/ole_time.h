#pragma once
// Date-times of the database and the chart are the day counts of day_count.h. These helpers convert
// them to and from calendar fields and Qt types.
#include <QDate>
#include <QDateTime>
#include <QString>

namespace OleTime {

struct Fields {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Calendar fields of a day count, rounded to the nearest whole second.
Fields split(double dayCount);

// Day count of calendar fields; false when the fields name no real date or time (31 February).
bool fromFields(const Fields& f, double* dayCount);

double fromDate(const QDate& date); // midnight of that day
double fromDateTime(const QDateTime& dt);
QDateTime toDateTime(double dayCount);
QDate toDate(double dayCount);

// "%d.%m.%Y / %H:%M:%S": the viewer's record-time and error-row text.
QString recordText(double dayCount);

} // namespace OleTime
