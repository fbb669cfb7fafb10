// Answers the simulator cannot be made to give on demand: a register answer cut short or grown long.
// Whole answers, refused and unanswered requests are tested against the simulator (tests/session).
#include "session/device_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The value the fake device holds in register `reg`.
std::uint16_t heldIn(unsigned reg) {
    return std::uint16_t(0xA000 + reg);
}

// Answers its first requests with the byte counts given, the ones after with whole answers; the bytes
// it delivers are those of the registers asked for.
class ScriptedLink {
  public:
    explicit ScriptedLink(std::vector<int> firstResults) : m_results(std::move(firstResults)) {}

    DeviceIo io() {
        return DeviceIo{[this](unsigned, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
                            const int result =
                                m_requests < m_results.size() ? m_results[m_requests] : int(2 * count);
                            ++m_requests;
                            for (int i = 0; i < std::min(result, int(size)); ++i) {
                                const std::uint16_t word = heldIn(reg + unsigned(i) / 2);
                                data[i] = (i % 2 == 0) ? (word >> 8) : (word & 0xFF);
                            }
                            return result;
                        },
                        {}};
    }
    std::size_t requests() const { return m_requests; }

  private:
    std::vector<int> m_results;
    std::size_t m_requests = 0;
};

} // namespace

TEST(ReadRegisters, OnlyAWholeAnswerCounts) {
    struct Case {
        const char* name;
        unsigned count;
        std::vector<int> firstResults;
        bool answered;
        std::size_t requests;
    };
    const Case cases[] = {
        {"whole at once", 4, {}, true, 1},
        {"short, then whole", 2, {2}, true, 2},
        {"one byte short", 1, {1, 1}, true, 3},
        {"long, then whole", 2, {6}, true, 2},
        {"short every time", 4, {6, 2, 4}, false, 3},
        {"long every time", 1, {4, 4, 4}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link(c.firstResults);
        unsigned failedAttempts = 0;
        const auto answer =
            readRegisters(link.io(), RequestTarget{1, 3}, 243, c.count, [&] { ++failedAttempts; });
        EXPECT_EQ(answer.has_value(), c.answered);
        EXPECT_EQ(link.requests(), c.requests);
        EXPECT_EQ(failedAttempts, c.answered ? c.requests - 1 : c.requests);
        if (answer) {
            EXPECT_EQ(answer->count, c.count);
            for (unsigned i = 0; i < c.count; ++i)
                EXPECT_EQ(answer->word(i), heldIn(243 + i)) << "word " << i;
        }
    }
}

TEST(ReadRegisters, ACountTheProgramNeverReadsIsNotSent) {
    for (unsigned count : {0u, kMaxRequestRegisters + 1}) {
        ScriptedLink link({});
        EXPECT_FALSE(readRegisters(link.io(), RequestTarget{1, 3}, 243, count)) << count;
        EXPECT_EQ(link.requests(), 0u) << count;
    }
}
