#pragma once
// The device's own alarm log: five entries of (code, value, minute counter) and the time since the
// device was switched on, read for the report.
#include "session/device_request.h"

#include <array>
#include <cstdint>
#include <optional>

inline constexpr unsigned kSwitchOnRegister = 98;    // 2 registers, minutes, high word first
inline constexpr unsigned kNewestSlotRegister = 147; // slot index 0..4 of the newest entry
inline constexpr unsigned kFirstSlotRegister = 243;  // slot k at 243 + 4k, 4 registers
inline constexpr unsigned kLogSlots = 5;
inline constexpr unsigned kEmptySlotCode = 40;
inline constexpr std::uint32_t kDeviceOffMinutes = 5000000; // the alarm came while the device was off
inline constexpr unsigned kValueMissing = 10000;            // the alarm has no value to show

struct DeviceLogEntry {
    unsigned code = 0;         // the alarm's bit number; kEmptySlotCode = nothing logged
    unsigned value = 0;        // as the device holds it, unscaled
    std::uint32_t minutes = 0; // the device's minute counter when the alarm came
};

struct DeviceLog {
    std::uint32_t minutesOn = 0; // since switch-on; 0 when it could not be read
    // Oldest first; empty where every read of the slot failed.
    std::array<std::optional<DeviceLogEntry>, kLogSlots> entries{};
};

// Slots from the one after the newest (the oldest) round to the newest. An index outside 0..4 counts
// as if it were 4.
std::array<unsigned, kLogSlots> slotVisitOrder(unsigned newest);

// The slot's bytes as the device sends them (each register high byte first). Unlike the measurement
// registers, the minute counter carries its high word first.
DeviceLogEntry decodeLogSlot(const unsigned char bytes[8]);
std::uint32_t decodeHighWordFirst(const unsigned char bytes[4]);

// Reads register 98, 147 and the five entries, each up to `attempts` times without a pause. Blocks on the
// device, so it belongs on a worker thread.
DeviceLog readDeviceLog(const DeviceIo& io, unsigned unit, unsigned attempts);
