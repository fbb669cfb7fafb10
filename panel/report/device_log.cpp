#include "report/device_log.h"

std::array<unsigned, kLogSlots> slotVisitOrder(unsigned newest) {
    std::array<unsigned, kLogSlots> order{};
    unsigned k = newest;
    for (unsigned& slot : order) {
        k = k + 1 > kLogSlots - 1 ? 0 : k + 1;
        slot = k;
    }
    return order;
}

std::uint32_t decodeHighWordFirst(const unsigned char bytes[4]) {
    return joinWords(registerWord(bytes), registerWord(bytes + 2));
}

DeviceLogEntry decodeLogSlot(const unsigned char bytes[8]) {
    return {registerWord(bytes), registerWord(bytes + 2), decodeHighWordFirst(bytes + 4)};
}

DeviceLog readDeviceLog(const DeviceIo& io, unsigned unit, unsigned attempts) {
    const RequestTarget device{unit, attempts};
    DeviceLog log;
    if (const auto answer = readRegisters(io, device, kSwitchOnRegister, 2))
        log.minutesOn = decodeHighWordFirst(answer->bytes);
    unsigned newest = 0;
    if (const auto answer = readRegisters(io, device, kNewestSlotRegister, 1))
        newest = answer->word(0);
    const auto order = slotVisitOrder(newest);
    for (unsigned i = 0; i < kLogSlots; ++i)
        if (const auto answer = readRegisters(io, device, kFirstSlotRegister + 4 * order[i], 4))
            log.entries[i] = decodeLogSlot(answer->bytes);
    return log;
}
