#include "value_check.h"

std::vector<WrongValue> ValueCheck::look(const CSnapshot& snapshot, bool reading, unsigned failureLimit) {
    std::vector<WrongValue> wrong;
    if (!reading)
        m_held.fill(false);
    for (unsigned i = 0; i < kPollCount; ++i) {
        // The value first: a 0 left by the failure limit was stored after the error count reached it.
        const std::uint32_t v = snapshot.value(PollIndex(i));
        const std::uint32_t errors = snapshot.errCount(PollIndex(i));
        if (v == m_expected[i]) {
            m_held[i] = reading;
            m_zeroLooks[i] = 0;
            continue;
        }
        if (v == 0) {
            if (errors >= failureLimit)
                m_held[i] = false; // failed for good: it owes the device's value again
            const bool unexcused = reading && m_held[i];
            m_zeroLooks[i] = unexcused ? m_zeroLooks[i] + 1 : 0;
            if (m_zeroLooks[i] >= kZeroLooks)
                wrong.push_back({i, v, WrongKind::Zeroed});
            continue;
        }
        m_zeroLooks[i] = 0;
        // The whole answer to another request of the same size: a late answer on a line without
        // request ids. Anything else was never sent.
        bool anotherAnswer = false;
        for (unsigned j = 0; j < kPollCount; ++j)
            anotherAnswer =
                anotherAnswer || (kPollTable[j].count == kPollTable[i].count && m_expected[j] == v);
        wrong.push_back({i, v, anotherAnswer ? WrongKind::Misplaced : WrongKind::Foreign});
    }
    return wrong;
}

std::vector<unsigned> ValueCheck::notRestored(std::uint32_t firmware) const {
    std::vector<unsigned> missing;
    for (unsigned i = 0; i < kPollCount; ++i)
        if (firmware >= kPollTable[i].min_fw && !m_held[i])
            missing.push_back(i);
    return missing;
}
