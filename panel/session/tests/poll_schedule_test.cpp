/*
 * Steps the schedule by hand and passes the meter its times as arguments, so no test waits on a
 * real clock.
 */
#include "session/poll_schedule.h"

#include <gtest/gtest.h>
#include <vector>

TEST(PollSchedule, ThreeFullPassesThenFastEveryPassMediumTwoInThreeSlowOneInThree) {
    CPollSchedule schedule;
    std::vector<unsigned> masks;
    for (int pass = 0; pass < 11; ++pass) {
        masks.push_back(schedule.classMask());
        schedule.nextPass();
    }
    // Bit 4 is set in all eleven masks. After the three 7s the cycle 4, 6, 7 sets bit 2 twice and
    // bit 1 once in three passes.
    EXPECT_EQ(masks, (std::vector<unsigned>{7, 7, 7, 4, 6, 7, 4, 6, 7, 4, 6}));
}

TEST(RateMeter, PublishesTheRegistersOfAWindowOfAtLeastOneSecond) {
    using namespace std::chrono_literals;
    const auto t0 = CRateMeter::Clock::time_point{} + 50s;
    CRateMeter meter(t0);
    meter.addRegisters(2);
    meter.addRegisters(1);
    EXPECT_FALSE(meter.closeWindowIfDue(t0 + 999ms));
    EXPECT_EQ(meter.closeWindowIfDue(t0 + 1000ms), 3.0f);

    // A slow window closes late and starts the next one from then.
    EXPECT_FALSE(meter.closeWindowIfDue(t0 + 1999ms));
    EXPECT_EQ(meter.closeWindowIfDue(t0 + 2500ms), 0.0f);
    meter.addRegisters(1);
    // This is 900 ms after the close at 2500 ms; a window counted from 2000 ms would already be
    // due.
    EXPECT_FALSE(meter.closeWindowIfDue(t0 + 3400ms));
    EXPECT_EQ(meter.closeWindowIfDue(t0 + 3500ms), 1.0f);
}
