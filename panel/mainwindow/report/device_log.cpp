/*
 * Reads a device's operating time and its event log over register reads, retrying each read up to
 * a given number of times. The log is a ring, so the newest slot's number is read first and sets
 * the order in which the slots are fetched.
 */
#include "device_log.h"

#include <algorithm>
#include <iterator>

namespace {

// Answers of the report's reads fit 10 bytes (at most 4 registers).
constexpr unsigned kAnswerBuffer = 10;

// Zero attempts read nothing and return false. Callers use data only after true.
bool readRegisters(const DeviceIo& io, unsigned unit, unsigned reg, unsigned count, unsigned attempts,
                   unsigned char (&data)[kAnswerBuffer]) {
    for (unsigned i = 0; i < attempts; ++i) {
        std::fill(std::begin(data), std::end(data), 0);
        // Only a whole answer counts: a short one would leave zeros in the slot's fields.
        if (io.read03(unit, reg, count, data, kAnswerBuffer) == int(2 * count))
            return true;
    }
    return false;
}

unsigned word(const unsigned char* bytes) {
    return (unsigned(bytes[0]) << 8) | bytes[1];
}

} // namespace

std::array<unsigned, kLogSlots> slotVisitOrder(unsigned newest) {
    std::array<unsigned, kLogSlots> order{};
    unsigned k = newest;
    for (unsigned& slot : order) {
        // Starts one past the newest slot and wraps, ending on the newest: in a ring of five,
        // newest 2 gives 3, 4, 0, 1, 2.
        k = k + 1 > kLogSlots - 1 ? 0 : k + 1;
        slot = k;
    }
    return order;
}

std::uint32_t decodeHighWordFirst(const unsigned char bytes[4]) {
    // Bytes 00 01 00 02 give 65538.
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

DeviceLogEntry decodeLogSlot(const unsigned char bytes[8]) {
    return {word(bytes), word(bytes + 2), decodeHighWordFirst(bytes + 4)};
}

DeviceLog readDeviceLog(const DeviceIo& io, unsigned unit, unsigned attempts) {
    DeviceLog log;
    unsigned char data[kAnswerBuffer];
    if (readRegisters(io, unit, kSwitchOnRegister, 2, attempts, data))
        log.minutesOn = decodeHighWordFirst(data);
    unsigned newest = 0;
    if (readRegisters(io, unit, kNewestSlotRegister, 1, attempts, data))
        newest = word(data);
    const auto order = slotVisitOrder(newest);
    // A slot that cannot be read keeps its default entry, and the others keep their places.
    for (unsigned i = 0; i < kLogSlots; ++i)
        if (readRegisters(io, unit, kFirstSlotRegister + 4 * order[i], 4, attempts, data))
            log.entries[i] = decodeLogSlot(data);
    return log;
}
