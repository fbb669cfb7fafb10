// The tests' wait itself: it sees a condition come true on another thread, and gives up at its limit.
#include "wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

using namespace std::chrono_literals;

TEST(WaitUntil, SeesAConditionThatAnotherThreadMakesTrue) {
    std::atomic<bool> done{false};
    std::latch polled(1);
    std::jthread setter([&] {
        polled.wait(); // only once the wait has seen the condition false
        done = true;
    });
    int polls = 0;
    EXPECT_TRUE(vxtest::waitUntil([&] {
        if (++polls == 1)
            polled.count_down();
        return done.load();
    }));
    EXPECT_GE(polls, 2);
}

TEST(WaitUntil, PollsOnceEvenWithoutTimeLeft) {
    int polls = 0;
    EXPECT_TRUE(vxtest::waitUntil([&] { return ++polls > 0; }, 0ms));
    EXPECT_EQ(polls, 1);
}

TEST(WaitUntil, GivesUpOnAConditionThatNeverHolds) {
    int polls = 0;
    EXPECT_FALSE(vxtest::waitUntil([&] { return ++polls < 0; }, 0ms));
    EXPECT_GE(polls, 1);
    EXPECT_FALSE(vxtest::waitUntil([] { return false; }, 30ms, 1ms));
}
