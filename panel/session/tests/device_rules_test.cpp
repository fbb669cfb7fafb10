/*
 * Checks two rules on plain values, without a device or link: how parameter and status bits decide
 * the remote controls, and how the retry setting becomes a number of attempts.
 */
#include "session/device_request.h"
#include "session/session.h"

#include <gtest/gtest.h>

TEST(RemoteControl, ButtonsFollowDudAndTheRelayBitIconFollowsDuc) {
    struct Case {
        std::uint32_t pDUd, status;
        RemoteControl expected;
    };
    // Any nonzero low word enables one button, chosen by bit 1 of STATUS: 0x5 has it clear, giving
    // on, and 0xFFFF has it set, giving off.
    const Case cases[] = {
        {0x00000000, 0x0, {false, false, false}}, {0x00000000, 0x2, {false, false, false}},
        {0x00000001, 0x0, {true, false, false}},  {0x00000001, 0x2, {false, true, false}},
        {0x00010001, 0x0, {true, false, true}},   {0x00010000, 0x2, {false, false, true}},
        {0x00000001, 0x5, {true, false, false}},  {0x00000002, 0xFFFF, {false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remoteControl(c.pDUd, c.status), c.expected)
            << std::hex << "P_dUd " << c.pDUd << " STATUS " << c.status;

    CSnapshot snapshot;
    snapshot.setValue(P_dUd, 0x00010001);
    snapshot.setValue(STATUS, 0x2);
    EXPECT_EQ(remoteControl(snapshot), (RemoteControl{false, true, true}));
}

TEST(AttemptBudget, TheRetrySettingButAtLeastOnce) {
    EXPECT_EQ(attemptBudget(-1), 1u);
    EXPECT_EQ(attemptBudget(0), 1u);
    EXPECT_EQ(attemptBudget(1), 1u);
    EXPECT_EQ(attemptBudget(3), 3u);
}
