#include "session/link_loss.h"

#include "core/settings.h"

#include <gtest/gtest.h>

TEST(LinkLoss, LostAfterThresholdTicksOfFailedReadsUntilAGoodRead) {
    CSettings settings;
    settings.modbus_lost_connect = 5;
    CLinkLoss loss(settings);

    EXPECT_FALSE(loss.isLost(1));
    for (int tick = 1; tick <= 4; ++tick) {
        loss.tick(1);
        EXPECT_FALSE(loss.isLost(1)) << "tick " << tick;
    }
    loss.tick(1);
    EXPECT_TRUE(loss.isLost(1));
    loss.tick(1);
    EXPECT_EQ(loss.seconds(), 5u); // stops at the threshold

    // The first good read shows state 2: not lost at once, and the counter restarts at the next tick.
    EXPECT_FALSE(loss.isLost(2));
    loss.tick(2);
    EXPECT_EQ(loss.seconds(), 0u);
    EXPECT_FALSE(loss.isLost(1));

    loss.tick(1);
    loss.tick(0);
    EXPECT_EQ(loss.seconds(), 0u);
}

TEST(LinkLoss, ThresholdZeroCountsAsLostAsSoonAsAReadFailed) {
    CSettings settings;
    settings.modbus_lost_connect = 0;
    CLinkLoss loss(settings);
    EXPECT_TRUE(loss.isLost(1));
    EXPECT_FALSE(loss.isLost(0));
    EXPECT_FALSE(loss.isLost(2));
}

TEST(LinkLoss, ALoweredThresholdTakesEffectAtTheNextTick) {
    CSettings settings;
    settings.modbus_lost_connect = 10;
    CLinkLoss loss(settings);
    for (int tick = 0; tick < 6; ++tick)
        loss.tick(1);
    settings.modbus_lost_connect = 3;
    EXPECT_TRUE(loss.isLost(1));
    loss.tick(1);
    EXPECT_EQ(loss.seconds(), 6u); // does not run on past a lowered threshold
}
