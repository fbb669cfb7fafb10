#pragma once
// One reading of a device as vxctl prints and publishes it: the database row's values, with nothing in
// place of a value whose read failed in that reading or that was never read. The database keeps its
// own rule (kept values, then zeros); a printed or published 0 is always the device's 0.
#include "database/store/measure_db.h"

#include <QDateTime>
#include <QString>
#include <vector>

class CSnapshot;

namespace LiveRow {

// Every column of the database row; std::monostate where the value is not known.
std::vector<CDbValue> build(const CSnapshot& snapshot, const QDateTime& time);

// "ok" when every entry asked in the reading answered, "failing" when one did not, "not connected".
QString link(const CSnapshot& snapshot);

} // namespace LiveRow
