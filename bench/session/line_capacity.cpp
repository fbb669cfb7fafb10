#include "line_capacity.h"

#include "session/poll_schedule.h"
#include "session/poll_table.h"

namespace {
constexpr double kBitsPerCharacter = 11.0;
constexpr unsigned kRequestChars = 8;       // unit, function, register, count, CRC
constexpr unsigned kResponseFixedChars = 5; // unit, function, byte count, CRC
} // namespace

double rtuRegistersPerSecond(unsigned firmware, int baud, double turnaroundMs) {
    CPollSchedule schedule;
    for (int pass = 0; pass < 3; ++pass) // past the three full start-up passes
        schedule.nextPass();
    double seconds = 0.0;
    unsigned registers = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (const PollEntry& entry : kPollTable) {
            if (!schedule.reads(entry.poll_class) || firmware < entry.min_fw)
                continue;
            const unsigned chars = kRequestChars + kResponseFixedChars + 2 * entry.count;
            seconds += chars * kBitsPerCharacter / baud + turnaroundMs / 1000.0;
            registers += entry.count;
        }
        schedule.nextPass();
    }
    return registers / seconds;
}
