#pragma once
// The JSON messages vxctl publishes for one device: its state after a reading and its alarms as they
// rise and clear. Values are the database row's, converted exactly as the logging thread stores them;
// a value not known (std::monostate) is null.
#include "database/store/measure_db.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class CSnapshot;

namespace LiveMessage {

// {"device","time" (ISO with offset),"link","values":{column:{"value","unit"}}}; a quantity without a
// unit has no "unit", one not known has "value":null and keeps its unit.
QByteArray state(const QString& label, const QDateTime& time, const std::vector<CDbValue>& row,
                 const QString& link);

// {"device","time","active":[alarm...]}: the alarms active now; "active":null when the alarm word could
// not be read.
QByteArray activeAlarms(const QString& label, const QDateTime& time, std::optional<std::uint32_t> bits);

// {"device","time","active":[alarm...],"risen":[...],"cleared":[...]}, each alarm
// {"bit","code","name"} with the English name; empty when nothing changed.
QByteArray alarms(const QString& label, const QDateTime& time, std::uint32_t now, std::uint32_t before);

// The unit of a column, from the English caption's last part ("A", "V", "Hz", "kW", "kWh", "kvar",
// "kVA", "s"); empty for none.
QString unit(const CDbField& field);

} // namespace LiveMessage
