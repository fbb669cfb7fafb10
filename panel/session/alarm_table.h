#pragma once
// The device's 32 alarm bits: the code shown on the relay's own display, the register that holds the
// value that raised the alarm, and its unit. Bit 31 is the panel's own link-lost alarm.
#include "core/language.h"

#include <QString>
#include <cstdint>

struct CListDeviceError {
    QString code;      // three characters, as on the device's display
    int valueRegister; // -1: the alarm has no value
    int registerCount; // 1 or 2
    int divisor;       // below 2: the value is a whole number
    Str::Id unitId;    // the unit, Str::Empty for none
};

inline constexpr int kAlarmBits = 32;
inline constexpr int kLinkLostBit = 31;
inline constexpr std::uint32_t kLinkLostWord = 0x80000000u;

// The record of a bit 0..31, or nullptr.
const CListDeviceError* alarmRecord(int bit);
// String id of the alarm's name.
inline Str::Id alarmNameId(int bit) {
    return Str::AlarmMainThreshold + bit;
}

// Value text as the alarm list shows it: "%d %s" or "%.1f %s" with the unit text (which brings its own
// leading space, so number and unit end up two spaces apart).
QString alarmValueText(const CListDeviceError& record, std::uint32_t value);

// The registers 302 and 304 hold currents that the device reports in whole amperes behind a current
// transformer above 100 A.
bool alarmValueScaled(const CListDeviceError& record);
