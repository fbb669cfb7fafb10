/*
 * Turns one database row, passed in as variant cells, into a CSV line or an aligned text block.
 * Cells are matched to CMeasureDb::columns() by index alone, so a row must keep that order. The
 * first two cells are skipped, and the caller's time and link word take their place. Both formats
 * pass cells through valueText, and nothing is kept between calls.
 */
#include "snapshot_text.h"

#include "core/language.h"
#include "session/poll_table.h"

#include <charconv>

namespace {
// Time and Event lead every row; what follows are the quantities.
constexpr std::size_t kFirstQuantity = 2;

} // namespace

namespace SnapshotText {

QString linkWord(std::uint32_t linkState) {
    switch (linkState) {
    case kLinkReadOk:
        return QStringLiteral("ok");
    case kLinkReadFailed:
        return QStringLiteral("failing");
    default:
        return QStringLiteral("not connected");
    }
}

QString isoTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

// Qt::ISODate writes no offset for a plain local time, so the time is first converted to a
// fixed-offset one; the instant stays the same.
QString isoTimeWithOffset(const QDateTime& time) {
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QString valueText(const CDbValue& value) {
    if (const auto* d = std::get_if<double>(&value)) {
        // The row carries the stored single-precision value widened to double.
        char buffer[64];
        // Narrowing back to float lets to_chars find the shortest digits: 0.1f widened is
        // 0.10000000149, yet prints as 0.1. to_chars ignores the locale, so a decimal comma can
        // never split a CSV field.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, float(*d), std::chars_format::fixed);
        return QString::fromLatin1(buffer, end.ptr - buffer);
    }
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return QString::number(*i);
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* t = std::get_if<QDateTime>(&value))
        return isoTime(*t);
    // An empty cell still gets its separator in csvLine, so later values stay under their
    // headings.
    return QString();
}

QString csvHeader() {
    QStringList names{QStringLiteral("time"), QStringLiteral("link")};
    const auto& columns = CMeasureDb::columns();
    for (std::size_t c = kFirstQuantity; c < columns.size(); ++c)
        names << columns[c].name;
    return names.join(u',') + u'\n';
}

QString csvLine(const QDateTime& time, const QString& link, const std::vector<CDbValue>& row) {
    QStringList cells{isoTimeWithOffset(time), link};
    for (std::size_t c = kFirstQuantity; c < row.size(); ++c)
        cells << valueText(row[c]);
    return cells.join(u',') + u'\n';
}

QString table(const QDateTime& time, const QString& link, const std::vector<CDbValue>& row,
              const CSnapshot& snapshot) {
    QString text = QStringLiteral("%1  %2  %3 registers/s\n")
                       .arg(isoTimeWithOffset(time), QStringLiteral("link ") + link)
                       .arg(double(snapshot.pollRate.load()), 0, 'f', 0);
    const auto& columns = CMeasureDb::columns();
    // Stops at the shorter of the two lists, as each cell needs its column's name and caption.
    for (std::size_t c = kFirstQuantity; c < row.size() && c < columns.size(); ++c) {
        const CDbField& field = columns[c];
        const QString caption = field.captionId != Str::Empty ? S(field.captionId).trimmed() : QString();
        const QString value =
            std::holds_alternative<std::monostate>(row[c]) ? QStringLiteral("not read") : valueText(row[c]);
        QString line = QStringLiteral("  %1 %2").arg(field.name, -15).arg(value, 12);
        if (!caption.isEmpty())
            line += QStringLiteral("  ") + caption;
        text += line + u'\n';
    }
    return text;
}

} // namespace SnapshotText
