/*
 * Builds the text of a CSV table from columns read side by side and saves it. rowsCsv walks the
 * rows and passes captions through csvField and values through csvNumber; its result is what
 * writeCsvFile stores as UTF-8. Nothing is kept between calls, and no text reaches the disk before
 * the whole table has been built.
 */
#include "database/viewer_model/series_csv.h"

#include "core/day_count.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// The wall-clock text of a time, free of any time zone (the files carry none).
QString isoText(double dayCount) {
    const DayCount::Fields f = DayCount::split(dayCount);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                             f.second);
}

// to_chars ignores the locale and writes no terminating zero, so the length comes from the
// returned end pointer. The shortest form of a double needs at most 24 characters, well within the
// buffer.
template <typename T> QString shortest(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace

QString csvNumber(double value, CDbType type) {
    // Below 9.0e15 a double holds whole numbers exactly, so the cast loses nothing. Without this
    // branch 1000000 would come out as "1e+06".
    if (type == CDbType::Integer && std::isfinite(value) && value == std::trunc(value) &&
        std::fabs(value) < 9.0e15)
        return QString::number(qint64(value));
    // Narrowing first drops digits that the stored single-precision number never had:
    // 0.10000000149011612 is written as "0.1".
    if (type == CDbType::Float)
        return shortest(float(value));
    return shortest(value);
}

QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer pair would be
    // doubled too.
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString rowsCsv(const QString& timeCaption, const std::vector<CsvColumn>& columns,
                const std::vector<std::vector<CDbSample>>& rows) {
    QString text;
    text += csvField(timeCaption);
    for (const CsvColumn& c : columns)
        text += u',' + csvField(c.caption);
    text += QStringLiteral("\r\n");
    const std::size_t count = rows.empty() ? 0 : rows.front().size();
    for (std::size_t i = 0; i < count; ++i) {
        // The first column's samples supply the time for the whole line.
        const std::optional<double> time = rows.front()[i].time;
        if (!time || !std::isfinite(*time))
            continue;
        text += isoText(*time);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The comma is written even when the value is missing, which keeps later cells under
            // their captions.
            text += u',';
            if (c < rows.size() && i < rows[c].size() && rows[c][i].value)
                text += csvNumber(*rows[c][i].value, columns[c].type);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool writeCsvFile(const QString& path, const QString& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray body = text.toUtf8();
    // The order matters: commit, which puts the new file in place, is reached only after both
    // writes were complete.
    return file.write(bom) == bom.size() && file.write(body) == body.size() && file.commit();
}
