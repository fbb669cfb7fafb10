#pragma once
// Date-times of the measurement files. A row's time is stored as local ISO text "YYYY-MM-DD HH:MM:SS";
// the chart works with the day counts of day_count.h. Local time throughout: the files carry no time zone.
#include "core/day_count.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string_view>

namespace DbTime {

// (A date-time's day count is DayCount::fromDateTime, and back DayCount::toDateTime.)

// The stored text of a date-time, whole seconds.
QString toText(const QDateTime& local);
// Day count of a stored text: "YYYY-MM-DD HH:MM:SS" (a 'T' instead of the space and a fraction of a
// second are accepted); nothing when the text is not such a date-time.
std::optional<double> dayCountFromText(std::string_view utf8);
// The same as a date-time; invalid when the text is not one.
QDateTime fromText(const QString& text);

// dayCountFromText for the rows of a read, one after another: the rows of a read mostly share their
// date, so the day of the last date part read is kept and only the time of day is parsed again.
class TextReader {
  public:
    std::optional<double> operator()(std::string_view utf8);

  private:
    char m_date[10] = {};
    double m_day = 0.0;
    bool m_haveDate = false;
};

} // namespace DbTime
