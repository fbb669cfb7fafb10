/*
 * Builds the JSON messages by hand, as text that is turned into UTF-8 at the end. The state
 * message pairs each row value with the column of the same index and adds a unit taken from the
 * column's English caption. Both alarm messages turn a word of bits into a list through one
 * helper, and the change message gets its lists by masking the old word against the new one.
 */
#include "live_message.h"

#include "core/language.h"
#include "session/alarm_table.h"
#include "session/poll_table.h"
#include "snapshot_text.h"

namespace {

// Time and Event lead every row; what follows are the quantities.
constexpr std::size_t kFirstQuantity = 2;

QString jsonText(const QString& s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

// Numbers go out bare and an unknown value as null; what remains is text and needs the quoting.
QString jsonValue(const CDbValue& value) {
    if (std::holds_alternative<double>(value) || std::holds_alternative<std::int64_t>(value))
        return SnapshotText::valueText(value); // the shortest exact form: 5.7, not 5.699999809
    if (std::holds_alternative<std::monostate>(value))
        return QStringLiteral("null");
    return jsonText(SnapshotText::valueText(value));
}

// Lists the set bits from the lowest up: 0x5 gives the entries for bits 0 and 2, and 0 gives []. A
// bit without a record is still listed, with an empty code.
QString alarmList(std::uint32_t bits) {
    QStringList items;
    for (int bit = 0; bit < kAlarmBits; ++bit) {
        if (!(bits & (1u << bit)))
            continue;
        const CListDeviceError* record = alarmRecord(bit);
        // Both texts go in with a single arg() call, so a "%3" inside the code is not taken for a
        // placeholder.
        items << QStringLiteral("{\"bit\":%1,\"code\":%2,\"name\":%3}")
                     .arg(bit)
                     .arg(jsonText(record ? record->code.trimmed() : QString()),
                          jsonText(CLanguage::text(alarmNameId(bit), CLanguage::kEnglish).trimmed()));
    }
    return u'[' + items.join(u',') + u']';
}

} // namespace

namespace LiveMessage {

QString unit(const CDbField& field) {
    if (field.captionId == Str::Empty)
        return QString();
    const QString caption = CLanguage::text(field.captionId, CLanguage::kEnglish);
    // Without a comma lastIndexOf gives -1, so the whole caption is taken. "Phase A - Value of
    // current, iF1, A" gives "A".
    const QString last = caption.mid(caption.lastIndexOf(u',') + 1).trimmed();
    if (last == QLatin1String("kW/h"))
        return QStringLiteral("kWh");
    if (last == QLatin1String("kWt"))
        return QStringLiteral("kW");
    if (last == QLatin1String("sec"))
        return QStringLiteral("s");
    return last;
}

QByteArray state(const QString& label, const QDateTime& time, const std::vector<CDbValue>& row,
                 const QString& link) {
    const auto& columns = CMeasureDb::columns();
    QStringList values;
    // Stops at the shorter of the two, since both are indexed by c.
    for (std::size_t c = kFirstQuantity; c < row.size() && c < columns.size(); ++c) {
        const QString u = unit(columns[c]);
        values << QStringLiteral("%1:{\"value\":%2%3}")
                      .arg(jsonText(columns[c].name), jsonValue(row[c]),
                           u.isEmpty() ? QString() : QStringLiteral(",\"unit\":") + jsonText(u));
    }
    return QStringLiteral("{\"device\":%1,\"time\":%2,\"link\":%3,\"values\":{%4}}")
        .arg(jsonText(label), jsonText(SnapshotText::isoTimeWithOffset(time)), jsonText(link),
             values.join(u','))
        .toUtf8();
}

QByteArray alarms(const QString& label, const QDateTime& time, std::uint32_t now, std::uint32_t before) {
    if (now == before)
        return QByteArray();
    // With before 0b011 and now 0b110, risen is 0b100 and cleared is 0b001; bit 1 appears only
    // under active.
    return QStringLiteral("{\"device\":%1,\"time\":%2,\"active\":%3,\"risen\":%4,\"cleared\":%5}")
        .arg(jsonText(label), jsonText(SnapshotText::isoTimeWithOffset(time)), alarmList(now),
             alarmList(now & ~before), alarmList(before & ~now))
        .toUtf8();
}

// An empty optional gives null and a word of 0 gives [], so "not known" and "no alarms" stay
// apart.
QByteArray activeAlarms(const QString& label, const QDateTime& time, std::optional<std::uint32_t> bits) {
    return QStringLiteral("{\"device\":%1,\"time\":%2,\"active\":%3}")
        .arg(jsonText(label), jsonText(SnapshotText::isoTimeWithOffset(time)),
             bits ? alarmList(*bits) : QStringLiteral("null"))
        .toUtf8();
}

} // namespace LiveMessage
