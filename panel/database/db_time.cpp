/*
 * Converts between day counts, whose fraction is the time of day, and date-times held as text or
 * QDateTime. Text is parsed strictly into a day count, and fromText builds its QDateTime from that
 * count, so both accept the same forms. toText writes whole seconds and drops milliseconds.
 */
#include "db_time.h"

#include <cmath>

namespace {
using DayCount::kMsPerDay;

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
} // namespace

namespace DbTime {

QDateTime fromDayCount(double days) {
    // Floor, unlike truncation, keeps the fraction from going negative for counts below zero:
    // -1.25 splits into day -2 and 0.75, which is 18:00.
    double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * double(kMsPerDay));
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        whole += 1.0;
        ms -= kMsPerDay;
    }
    return QDateTime(DayCount::dateOf(qint64(whole)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString toText(const QDateTime& local) {
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::optional<double> dayCountFromText(std::string_view text) {
    // YYYY-MM-DD HH:MM:SS[.fff]
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    // QDate refuses dates that pass the digit test, such as 2023-02-30.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    double fraction = 0.0;
    if (text.size() > 19) {
        // Only a dot with at least one digit may follow the seconds; a lone dot or a zone suffix
        // such as Z fails.
        if (text[19] != '.' || text.size() == 20)
            return std::nullopt;
        double scale = 0.1;
        for (size_t i = 20; i < text.size(); ++i, scale /= 10) {
            if (text[i] < '0' || text[i] > '9')
                return std::nullopt;
            fraction += (text[i] - '0') * scale;
        }
    }
    const double seconds = *hour * 3600.0 + *minute * 60.0 + *second + fraction;
    return DayCount::fromDate(date) + seconds / 86400.0;
}

QDateTime fromText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto days = dayCountFromText(std::string_view(utf8.constData(), size_t(utf8.size())));
    return days ? fromDayCount(*days) : QDateTime();
}

} // namespace DbTime
