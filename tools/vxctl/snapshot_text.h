#pragma once
// The live snapshot as text: the quantities of a database row (every column but Time and Event),
// converted exactly as the logging thread stores them, as CSV or as a table for people.
#include "database/store/measure_db.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

class CSnapshot;

namespace SnapshotText {

// "time,link," followed by the column names.
QString csvHeader();
// The ISO local time with its UTC offset, the link word, then one value per column ('.' as the decimal
// point); a value not known is an empty field.
QString csvLine(const QDateTime& time, const QString& link, const std::vector<CDbValue>& row);
// A block: the time with the link state and poll rate, then one line per quantity with its value (or
// "not read") and its caption in the current language.
QString table(const QDateTime& time, const QString& link, const std::vector<CDbValue>& row,
              const CSnapshot& snapshot);

// A stored value as text: floats in their shortest exact single-precision form (5.7, not 5.6999998);
// empty for none.
QString valueText(const CDbValue& value);
QString isoTime(const QDateTime& time);
// ISO local time with its offset from UTC: 2027-01-04T02:05:00+01:00.
QString isoTimeWithOffset(const QDateTime& time);
// The link state word: "ok", "failing" or "not connected".
QString linkWord(std::uint32_t linkState);

} // namespace SnapshotText
