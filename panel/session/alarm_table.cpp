/*
 * Describes each alarm bit and turns an alarm's raw value into text. alarmRecord looks up the
 * bit's record, which then steers alarmValueText through its divisor and unit, and
 * alarmValueScaled through its value register.
 */
#include "session/alarm_table.h"

#include "core/language.h"

#include <array>

const CListDeviceError* alarmRecord(int bit) {
    // Built once, at the first call. The array is static, so the pointers handed out stay valid
    // after the call.
    static const std::array<CListDeviceError, kAlarmBits> records = [] {
        std::array<CListDeviceError, kAlarmBits> r;
        // Bits not set below keep this record: bit 20, for instance, yields "err" without a value
        // register instead of nullptr.
        r.fill({QStringLiteral("err"), -1, 1, 1, Str::Empty});
        r[0] = {QStringLiteral("AP^"), 300, 1, 10, Str::UnitKw};
        r[1] = {QStringLiteral("APd"), 301, 1, 10, Str::UnitKw};
        r[2] = {QStringLiteral("Ai^"), 302, 1, 10, Str::UnitAmpere};
        r[3] = {QStringLiteral("Ai_"), 303, 1, 10, Str::UnitAmpere};
        r[4] = {QStringLiteral("ACo"), 304, 1, 10, Str::UnitAmpere};
        r[5] = {QStringLiteral("AU\u0427"), -1, 1, 1, Str::Empty};
        r[6] = {QStringLiteral("AU="), 306, 1, 1, Str::UnitVolt};
        r[7] = {QStringLiteral("AU^"), 307, 1, 1, Str::UnitVolt};
        r[8] = {QStringLiteral("AU*"), 308, 1, 1, Str::UnitVolt};
        r[9] = {QStringLiteral("Adu"), -1, 1, 1, Str::Empty};
        r[10] = {QStringLiteral("EAd"), -1, 1, 1, Str::Empty};
        r[11] = {QStringLiteral("EOd"), -1, 1, 1, Str::Empty};
        r[12] = {QStringLiteral("Edc"), -1, 1, 1, Str::Empty};
        r[13] = {QStringLiteral("EEP"), -1, 1, 1, Str::Empty};
        r[31] = {QStringLiteral("Lan"), -1, 1, 1, Str::Empty};
        return r;
    }();
    return bit >= 0 && bit < kAlarmBits ? &records[std::size_t(bit)] : nullptr;
}

QString alarmValueText(const CListDeviceError& record, std::uint32_t value) {
    const QString unit = record.unitId != Str::Empty ? S(record.unitId) : QString();
    // A raw 253 prints as 253 with divisor 1 and as 25.3 with divisor 10. A divisor of 0 also ends
    // here, so the division below cannot meet it.
    if (record.divisor < 2)
        return QString::asprintf("%d ", int(value)) + unit;
    return QString::asprintf("%.1f ", double(value) / record.divisor) + unit;
}

bool alarmValueScaled(const CListDeviceError& record) {
    return record.valueRegister == 302 || record.valueRegister == 304;
}
