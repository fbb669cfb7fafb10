#pragma once
// The soak's judgement of the snapshot, one look at a time: every entry must hold what the device holds
// for its registers. A 0 is right only before the entry's first good read since the panel last connected
// or recovered, after the entry has reached its failure limit, while the link may count as lost and while
// the panel is not reading at all; once the entry has come to hold the device's value again, a 0 is wrong.
#include "session/poll_table.h"

#include <array>
#include <cstdint>
#include <vector>

enum class WrongKind {
    Foreign,   // a value the device never sent
    Misplaced, // another request's answer of the same size (a late answer taken for a newer one)
    Zeroed,    // 0 after the entry had held the device's value, with nothing to excuse it
};

struct WrongValue {
    unsigned entry;
    std::uint32_t held;
    WrongKind kind;
};

class ValueCheck {
  public:
    // A zeroed entry counts from its second look in a row: one look can fall between the two words
    // the acquisition stores for a good read after the failure limit, the error count and the value.
    static constexpr unsigned kZeroLooks = 2;

    // What the device holds for each entry's registers, as the panel would store it.
    void setExpected(const std::array<std::uint32_t, kPollCount>& expected) { m_expected = expected; }

    // One look. `reading` is false while the panel is not connected, is connecting or disconnecting, or
    // the link may count as lost (the dashboard then zeroes every value): each entry has to come to hold
    // the device's value again afterwards.
    std::vector<WrongValue> look(const CSnapshot& snapshot, bool reading, unsigned failureLimit);
    // The panel connects (again): its snapshot starts empty, and an entry may hold 0 until its first good
    // read, also where no look fell inside the connect.
    void connecting() { m_held.fill(false); }

    // Entries read at this firmware that have not held the device's value since the panel last
    // connected or recovered.
    std::vector<unsigned> notRestored(std::uint32_t firmware) const;

    std::uint32_t expected(unsigned entry) const { return m_expected[entry]; }

  private:
    std::array<std::uint32_t, kPollCount> m_expected{};
    std::array<bool, kPollCount> m_held{};
    std::array<unsigned, kPollCount> m_zeroLooks{};
};
