/*
 * Turns the bytes of a poll answer into the value to store, decides what an entry keeps after a
 * failed read, and empties the snapshot.
 */
#include "session/poll_table.h"

#include "session/register_word.h"

std::uint32_t decodePollValue(unsigned count, const unsigned char* bytes) {
    switch (count) {
    case 1:
        return registerWord(bytes);
    case 2:
        // Bytes 00 01 00 02 give 0x00020001, as the second register is the high word.
        return joinWords(registerWord(bytes + 2), registerWord(bytes));
    default:
        return 0;
    }
}

bool currentScalingActive(std::uint32_t ctCfg) {
    return lowWord(ctCfg) == 1 && highWord(ctCfg) > 100;
}

bool isScaledCurrent(unsigned index) {
    switch (index) {
    case I_A:
    case I_B:
    case I_C:
    case I_NEG:
    case I_AVG_A:
    case I_AVG_B:
    case I_AVG_C:
    case I_MAX_A:
    case I_MAX_B:
    case I_MAX_C:
        return true;
    default:
        return false;
    }
}

std::uint32_t scaledValue(unsigned index, std::uint32_t raw, std::uint32_t ctCfg) {
    // CT_CFG with low word 1 and high word 200 turns a raw 37 into 370; a high word of exactly 100
    // leaves it at 37.
    return isScaledCurrent(index) && currentScalingActive(ctCfg) ? raw * 10 : raw;
}

FailedReadResult afterFailedRead(std::uint32_t value, std::uint32_t errCount, unsigned failureLimit) {
    // With a limit of 3, failures one to three keep the value and the fourth returns 0.
    if (errCount >= failureLimit)
        return {0, errCount};
    return {value, errCount + 1};
}

CSnapshot& CSnapshot::instance() {
    static CSnapshot snapshot;
    return snapshot;
}

void CSnapshot::clear() {
    clearValues();
    for (auto& e : errCounts)
        e.store(0, std::memory_order_relaxed);
    for (auto& ok : lastReadOk)
        ok.store(false, std::memory_order_relaxed);
}

void CSnapshot::clearValues() {
    for (auto& v : values)
        v.store(0, std::memory_order_relaxed);
}
