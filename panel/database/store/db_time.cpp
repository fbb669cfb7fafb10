#include "database/store/db_time.h"

namespace {
// Reads exactly `width` digits at `pos`.
std::optional<int> digits(std::string_view text, size_t pos, size_t width) {
    if (pos + width > text.size())
        return std::nullopt;
    int value = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Day count of the date "YYYY-MM-DD" that starts the text, followed by a space or a 'T'. Computed
// from the calendar rather than through a date object: a read parses one of these per row. Like
// QDate, the calendar is the proleptic Gregorian one without a year 0.
std::optional<double> dayOfDateText(std::string_view text) {
    if (text.size() < 11 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T'))
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day || *year == 0 || *month < 1 || *month > 12 || *day < 1)
        return std::nullopt;
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day > kMonthDays[*month - 1] + (*month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Days since 1 March of year 0, counted in 400-year eras of 146,097 days.
    const int y = *year - (*month <= 2 ? 1 : 0);
    const int era = y / 400; // years are positive here
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (*month + (*month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    constexpr qint64 kDay0 = 693'899; // 30 December 1899 counted the same way
    return double(qint64(era) * 146'097 + dayOfEra - kDay0);
}

// Seconds since midnight of "HH:MM:SS" with an optional fraction ".f..." at position 11 to the end.
std::optional<double> secondsOfDayText(std::string_view text) {
    if (text.size() < 19 || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    double fraction = 0.0;
    if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20)
            return std::nullopt;
        double scale = 0.1;
        for (size_t i = 20; i < text.size(); ++i, scale /= 10) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            fraction += (text[i] - '0') * scale;
        }
    }
    return *hour * 3600.0 + *minute * 60.0 + *second + fraction;
}
} // namespace

namespace DbTime {

QString toText(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<double> dayCountFromText(std::string_view text) {
    const auto day = dayOfDateText(text);
    if (!day)
        return std::nullopt;
    const auto seconds = secondsOfDayText(text);
    if (!seconds)
        return std::nullopt;
    return *day + DayCount::fromSeconds(*seconds);
}

std::optional<double> TextReader::operator()(std::string_view text) {
    if (!m_haveDate || text.size() < sizeof m_date ||
        text.compare(0, sizeof m_date, m_date, sizeof m_date) != 0) {
        m_haveDate = false;
        const auto day = dayOfDateText(text);
        if (!day)
            return std::nullopt;
        text.copy(m_date, sizeof m_date);
        m_day = *day;
        m_haveDate = true;
    }
    const auto seconds = secondsOfDayText(text);
    if (!seconds)
        return std::nullopt;
    return m_day + DayCount::fromSeconds(*seconds);
}

QDateTime fromText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto days = dayCountFromText(std::string_view(utf8.constData(), size_t(utf8.size())));
    return days ? DayCount::toDateTime(*days) : QDateTime();
}

} // namespace DbTime
