// Two relays at different unit addresses on one serial line, one session each: the line is opened once,
// both sessions' requests take turns on it, and it closes only when the last session disconnects.
#include "session/link_recovery.h"
#include "session_rig.h"

#include "vxio.h"

#include <gtest/gtest.h>

using namespace sessiontest;

TEST(SharedLink, TheLineStaysOpenUntilTheLastUnitDisconnects) {
    vxtest::SimOptions options;
    options.link = vxtest::SimOptions::Link::SerialAscii;
    options.extraArgs = {"--also-unit", "2"};
    SessionRig rig(options);
    rig.session->setLinkShared(true);

    CSettings settings2;
    settings2.set_com_name(rig.settings.com_name());
    settings2.modbus_mode = 1;
    settings2.com_speed = rig.settings.com_speed.load();
    settings2.com_bits = rig.settings.com_bits.load();
    settings2.modbus_adr = 2;
    settings2.modbus_timeout = 100;
    settings2.db_bEnable = 0;
    CSnapshot snapshot2;
    RecordingUi ui2;
    CSession second(settings2, snapshot2, ui2);
    SessionTimings fast;
    fast.stepPause = 0ms;
    fast.stopSettle = 0ms;
    fast.workerStartWait = 10s;
    second.setTimings(fast);
    second.setLinkShared(true);

    ASSERT_TRUE(rig.session->connect());
    ASSERT_TRUE(second.connect()) << (ui2.errors.empty() ? "" : ui2.errors[0].toStdString());
    EXPECT_TRUE(
        vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) != 0 && snapshot2.value(U_AB) != 0; }));

    rig.session->disconnect();
    EXPECT_EQ(COM_IsOpen(), 1);
    rig.sim().set(152, 77); // P_ind: read by the remaining session only
    EXPECT_TRUE(vxtest::waitUntil([&] { return snapshot2.value(P_ind) == 77; }));
    // Its line was never taken away from under it.
    ASSERT_NE(second.linkRecovery(), nullptr);
    EXPECT_EQ(second.linkRecovery()->reopenCount(), 0u);

    second.disconnect();
    EXPECT_EQ(COM_IsOpen(), 0);
}
