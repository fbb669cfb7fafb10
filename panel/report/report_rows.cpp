/*
 * Brings entries of the device log and rows of the panel's alarm list into one common row form,
 * then renders both through the same markup function. Device times are counted in seconds from
 * today's midnight, negative for earlier days, until a single function turns them into text.
 */
#include "report/report_rows.h"

#include "core/language.h"
#include "report/cp1251.h"
#include "session/alarm_table.h"

namespace {

constexpr qint64 kSecondsPerDay = 86400;
// Texts taken from the alarm list are cut to this many characters.
constexpr int kCellMaxChars = 256;

qint64 secondsSinceMidnight(const QDateTime& now) {
    return now.time().msecsSinceStartOfDay() / 1000;
}

QString clockText(qint64 seconds) {
    return QString::asprintf("%.2d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

// Cuts before escaping, because the other order could split an HTML entity. The limit therefore
// counts source characters, and the escaped text may be longer.
QString cellHtml(const QString& text) {
    return text.left(kCellMaxChars).toHtmlEscaped();
}

} // namespace

QString dayTimeText(qint64 secondsFromMidnight, const QDate& today) {
    // Floor division, so that one second before midnight is 23:59:59 of the day before.
    qint64 days = secondsFromMidnight / kSecondsPerDay;
    qint64 rest = secondsFromMidnight % kSecondsPerDay;
    // C++ division rounds toward zero: -1 gives day 0 and rest -1, corrected here to rest 86399 on
    // day -1. An exact -172800 has rest 0 and stays on day -2.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    if (days == 0)
        return clockText(rest);
    const QDate day = today.addDays(days);
    return QString::asprintf("%d.%d.%d ", day.day(), day.month(), day.year()) + clockText(rest);
}

// Widens to 64 bits before multiplying, since a 32-bit product would wrap from 71582789 minutes
// on.
QString switchOnTimeText(std::uint32_t minutesOn, const QDateTime& now) {
    return dayTimeText(secondsSinceMidnight(now) - qint64(minutesOn) * 60, now.date());
}

std::optional<ReportRow> deviceLogRow(const DeviceLogEntry& entry, std::uint32_t minutesOn,
                                      const QDateTime& now) {
    if (entry.code == kEmptySlotCode)
        return std::nullopt;
    ReportRow row;
    row.code = QString::number(entry.code);
    const CListDeviceError* record = alarmRecord(int(entry.code));
    if (record) {
        row.name = S(alarmNameId(int(entry.code)));
        row.value =
            entry.value == kValueMissing ? QStringLiteral("------") : alarmValueText(*record, entry.value);
    } else {
        // Not an alarm this program knows: named like the device's other unnamed alarms.
        row.name = QStringLiteral("err") + row.code;
        row.value = QStringLiteral("err");
    }
    // The marker is no point in time, so it is tested before any arithmetic. Otherwise 990 with
    // minutesOn 1000 means 10 minutes ago.
    if (entry.minutes == kDeviceOffMinutes)
        row.time = QStringLiteral("--:--:--");
    else
        row.time = dayTimeText(secondsSinceMidnight(now) - (qint64(minutesOn) - qint64(entry.minutes)) * 60,
                               now.date());
    return row;
}

// A missing column yields an empty text, so a short list leaves blank cells. Column 2 is not
// shown.
ReportRow panelAlarmRow(const QStringList& columns) {
    return {columns.value(1), columns.value(4), columns.value(3), columns.value(0)};
}

std::string reportRowHtml(int number, const ReportRow& row) {
    // The four texts share one arg call, which fills %2 to %5 in a single pass; chained calls
    // would also replace a "%3" inside an alarm text.
    const QString html =
        QStringLiteral("\r\n<tr style=\"background-color: #8080FF\">"
                       "\r\n<td align=\"center\">%1</td>\r\n<td></td>"
                       "\r\n<td>%2</td>\r\n<td></td>"
                       "\r\n<td align=\"center\">%3</td>\r\n<td></td>"
                       "\r\n<td align=\"center\">%4</td>\r\n<td></td>"
                       "\r\n<td align=\"center\">%5</td>\r\n</tr>")
            .arg(number)
            .arg(cellHtml(row.name), cellHtml(row.time), cellHtml(row.value), cellHtml(row.code));
    return toCp1251(html);
}

// The number advances only when a slot yields a row, so skipped slots leave no gap.
std::string deviceRowsHtml(const DeviceLog& log, const QDateTime& now) {
    std::string out;
    int number = 1;
    for (const auto& slot : log.entries)
        if (slot)
            if (const auto row = deviceLogRow(*slot, log.minutesOn, now))
                out += reportRowHtml(number++, *row);
    return out;
}

std::string panelRowsHtml(const std::vector<QStringList>& alarmListRows) {
    std::string out;
    int number = 1;
    for (const QStringList& columns : alarmListRows)
        out += reportRowHtml(number++, panelAlarmRow(columns));
    return out;
}
