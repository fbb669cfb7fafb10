/*
 * Estimates the registers per second an RTU line can deliver by stepping a poll schedule over the
 * poll table and summing what rtuReadSeconds gives for each read due.
 */
#include "line_capacity.h"

#include "rtu_line.h"
#include "session/poll_schedule.h"
#include "session/poll_table.h"

double rtuRegistersPerSecond(unsigned firmware, int baud, double turnaroundMs, bool frameGaps) {
    CPollSchedule schedule;
    for (int pass = 0; pass < 3; ++pass) // past the three full start-up passes
        schedule.nextPass();
    double seconds = 0.0;
    unsigned registers = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (const PollEntry& entry : kPollTable) {
            if (!schedule.reads(entry.poll_class) || firmware < entry.min_fw)
                continue;
            seconds += vxbench::rtuReadSeconds(entry.count, baud, turnaroundMs, frameGaps);
            registers += entry.count;
        }
        schedule.nextPass();
    }
    // Total over total, not a mean of rates: 1 register in 0.02 s and 2 in 0.03 s give 3 / 0.05 =
    // 60.
    return registers / seconds;
}
