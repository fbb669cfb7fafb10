/*
 * Formats the link statistics of a session as a JSON object or as one line of text. Both forms
 * take the same two sets of counts, since the connect and over the last minute, and pass each
 * through one shared function, so the two periods always have the same layout. Response times are
 * rounded alike in both, and a period without a timed response is marked as such instead of
 * showing zeros.
 */
#include "link_report_text.h"

#include "snapshot_text.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace {

// Tenths of a millisecond are below what a serial line can tell apart.
double roundedMs(double ms) {
    // 12.34 becomes 123.4, rounds to 123 and gives 12.3.
    return std::round(ms * 10.0) / 10.0;
}

// JSON keys must be strings, so each numeric code is written in decimal.
template <typename Map> QJsonObject byCode(const Map& counts) {
    QJsonObject o;
    for (const auto& [code, n] : counts)
        o.insert(QString::number(code), qint64(n));
    return o;
}

QJsonObject countsObject(const LinkCounts& c) {
    QJsonObject o;
    o.insert(QStringLiteral("requests"), qint64(c.requests));
    o.insert(QStringLiteral("answered"), qint64(c.answered));
    o.insert(QStringLiteral("timeouts"), qint64(c.timeouts));
    o.insert(QStringLiteral("checksum_errors"), qint64(c.checksumErrors));
    o.insert(QStringLiteral("exceptions"), byCode(c.exceptions));
    o.insert(QStringLiteral("wrong_unit"), qint64(c.wrongUnit));
    o.insert(QStringLiteral("other_errors"), qint64(c.otherErrors()));
    // Answers of the wrong size have no code of their own, so they join the numeric ones under the
    // key "size", and only when there were some.
    QJsonObject other = byCode(c.otherByCode);
    if (c.wrongSize)
        other.insert(QStringLiteral("size"), qint64(c.wrongSize));
    o.insert(QStringLiteral("other_codes"), other);
    o.insert(QStringLiteral("reopened"), qint64(c.reopened));
    QJsonObject response;
    // Takes a pointer to the member to print, so one check covers all three times. Without a
    // response the keys stay and hold null, and a reader can rely on finding them.
    const auto put = [&](const char* key, double ResponseTimes::*field) {
        response.insert(QLatin1String(key), c.response ? QJsonValue(roundedMs((*c.response).*field))
                                                       : QJsonValue(QJsonValue::Null));
    };
    put("median", &ResponseTimes::medianMs);
    put("p99", &ResponseTimes::p99Ms);
    put("max", &ResponseTimes::maxMs);
    o.insert(QStringLiteral("response_ms"), response);
    o.insert(QStringLiteral("window_s"), qint64(std::llround(c.windowSeconds)));
    return o;
}

// Counts of 5 for code 2 and 1 for code 3 give " (2: 5, 3: 1)". An empty map gives an empty
// string, so the total before it stands without brackets.
template <typename Map> QString detail(const Map& counts) {
    QStringList parts;
    for (const auto& [code, n] : counts)
        parts << QStringLiteral("%1: %2").arg(code).arg(n);
    return parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
}

QString countsText(const LinkCounts& c) {
    // Keyed by text so that "size" fits beside the codes. The order is therefore that of strings:
    // "10" comes before "9".
    std::map<QString, std::uint64_t> other;
    for (const auto& [code, n] : c.otherByCode)
        other[QString::number(code)] = n;
    if (c.wrongSize)
        other[QStringLiteral("size")] = c.wrongSize;
    QString text =
        QStringLiteral("%1 requests, %2 answered, %3 time-outs, %4 checksum errors, %5 exceptions%6, "
                       "%7 wrong unit, %8 other%9, %10 reopened")
            .arg(c.requests)
            .arg(c.answered)
            .arg(c.timeouts)
            .arg(c.checksumErrors)
            .arg(c.exceptionTotal())
            .arg(detail(c.exceptions))
            .arg(c.wrongUnit)
            .arg(c.otherErrors())
            .arg(detail(other))
            .arg(c.reopened);
    if (c.response)
        text += QStringLiteral(", response median %1 ms, p99 %2 ms, max %3 ms")
                    .arg(roundedMs(c.response->medianMs))
                    .arg(roundedMs(c.response->p99Ms))
                    .arg(roundedMs(c.response->maxMs));
    else
        text += QStringLiteral(", no response timed");
    return text;
}

} // namespace

namespace LinkReportText {

// The counts since the connect lie at the top level beside the label and time, while those of the
// last minute are nested under "last_minute" with the same keys. The compact form has no line
// breaks, so each report is a single line.
QByteArray json(const QString& label, const QDateTime& time, const LinkReport& report) {
    QJsonObject o = countsObject(report.sinceConnect);
    o.insert(QStringLiteral("device"), label);
    o.insert(QStringLiteral("time"), SnapshotText::isoTimeWithOffset(time));
    o.insert(QStringLiteral("last_minute"), countsObject(report.lastMinute));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QString line(const LinkReport& report) {
    // Only the time since the connect is given in seconds, as the other period is named by its
    // length.
    return QStringLiteral("link since start (%1 s): %2; last minute: %3")
        .arg(std::llround(report.sinceConnect.windowSeconds))
        .arg(countsText(report.sinceConnect), countsText(report.lastMinute));
}

} // namespace LinkReportText
