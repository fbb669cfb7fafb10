#pragma once
// The row the logging thread stores for one period: the snapshot's words converted as the table's
// columns want them, in table order.
#include "database/store/measure_db.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

class CSnapshot;

namespace DbRow {

// A word in tenths, hundredths or thousandths as the stored quantity: converted to single precision and
// divided in single precision (57 / 10 is stored as 5.7f).
float scaled(std::uint32_t word, float divisor);

// apvtime, offtime, waittime: a time above the device's limit (1950 s below firmware 11, else 3650 s)
// is stored as 0; the comparison is signed and the limit itself is kept.
std::int64_t limitedTime(std::uint32_t word, std::uint32_t firmware);

// The 41 values of one row: `time` in whole seconds, `event`, the snapshot's words, the firmware.
std::vector<CDbValue> build(const CSnapshot& snapshot, std::uint32_t firmware, const QDateTime& time,
                            const QString& event);

// The poll entry (PollIndex) that column `column` of a row is made from; -1 for Time, Event and
// device_version, which come from elsewhere.
int sourceEntry(std::size_t column);

} // namespace DbRow
