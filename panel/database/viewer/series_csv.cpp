/*
 * Merges several series into one CSV table and writes it to disk. csvPoints() drops incomplete
 * samples, seriesCsv() joins the points of all series by whole second and formats them through
 * csvNumber() and csvField(), and writeCsvFile() stores the text as UTF-8.
 */
#include "series_csv.h"

#include "ole_time.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace {

constexpr double kSecondsPerDay = 86400.0;

// The wall-clock text of a time, free of any time zone (the files carry none).
QString isoText(double dayCount) {
    const OleTime::Fields f = OleTime::split(dayCount);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second);
}

// Gives the fewest digits that read back to the same value, with a point as decimal sign whatever
// the locale, so a number never contains the separating comma.
template <typename T> QString shortest(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

std::vector<CUltraGraphData> csvPoints(const std::vector<CDbSample>& rows) {
    std::vector<CUltraGraphData> points;
    points.reserve(rows.size());
    for (const CDbSample& row : rows)
        if (row.time && row.value)
            points.push_back({*row.time, *row.value});
    return points;
}

QString csvNumber(double value, CDbType type) {
    // Below 9.0e15 a double holds whole numbers exactly and the cast to qint64 cannot overflow. An
    // Integer value with a fraction, such as 42.5, falls through and keeps it.
    if (type == CDbType::Integer && std::isfinite(value) && value == std::trunc(value) &&
        std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    // Narrowed first, because 0.1 stored as a float would otherwise print as 0.10000000149011612.
    if (type == CDbType::Float)
        return shortest(float(value));
    return shortest(value);
}

// Quotes only where a separator, quote or line break demands it: a"b becomes "a""b".
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString seriesCsv(const QString& timeCaption, const std::vector<CsvSeries>& series) {
    // Whole seconds since the epoch of the day counts as the join key: the times as the text shows them.
    std::map<qint64, std::vector<std::optional<double>>> rows;
    for (std::size_t s = 0; s < series.size(); ++s)
        for (const CUltraGraphData& p : series[s].points) {
            if (!std::isfinite(p.time))
                continue;
            // Day count 1.5 gives key 129600. Times rounding to the same second share a row, and
            // the map keeps the rows in time order.
            auto& cells = rows[std::llround(p.time * kSecondsPerDay)];
            // Sizes a new row to one empty cell per series and leaves an existing row as it is. A
            // second point of the same series in that second overwrites the first.
            cells.resize(series.size());
            cells[s] = p.value;
        }

    QString text;
    text += csvField(timeCaption);
    for (const CsvSeries& s : series)
        text += u',' + csvField(s.caption);
    text += QStringLiteral("\r\n");
    for (const auto& [second, cells] : rows) {
        text += isoText(double(second) / kSecondsPerDay);
        for (std::size_t s = 0; s < series.size(); ++s) {
            text += u',';
            // A series without a point at this second leaves its cell empty, but the comma is
            // still written so the columns stay aligned.
            if (cells[s])
                text += csvNumber(*cells[s], series[s].type);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool writeCsvFile(const QString& path, const QString& text) {
    // Writes to a temporary file; without a successful commit() an existing file at the path stays
    // untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The byte order mark lets spreadsheet programs recognise the text as UTF-8.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray body = text.toUtf8();
    return file.write(bom) == bom.size() && file.write(body) == body.size() && file.commit();
}
