// Faults during a session: a device that goes silent and comes back, a TCP peer that closes, a serial
// port that disappears. Acquisition keeps running through all of them and disconnect always completes.
#include "session_rig.h"

#include "vxio.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using Link = vxtest::SimOptions::Link;

namespace {

class SilentMidSession : public ::testing::TestWithParam<Link> {};

// Returns void because the ASSERT macros need it. The non-zero value it waits for is the baseline
// of the tests: without it, a later wait for U_AB to be 0 could succeed before any fault had
// struck.
void connectAndSeeValues(SessionRig& rig) {
    ASSERT_TRUE(rig.session->connect());
    ASSERT_TRUE(vxtest::waitUntil(
        [&] { return rig.snapshot.value(U_AB) != 0 && rig.snapshot.linkState.load() == kLinkReadOk; }));
}

// The acquisition is still making requests.
bool stillPolling(const SessionRig& rig) {
    // The counter rises with every attempt, answered or not, so this works on a dead link too.
    // Starting from 10 reads it waits for 14, which a single request retried once or twice cannot
    // reach.
    const int before = rig.counter.reads();
    return vxtest::waitUntil([&] { return rig.counter.reads() > before + 3; });
}

} // namespace

TEST_P(SilentMidSession, ValuesDropAfterTheFailureLimitAndComeBackWithTheDevice) {
    vxtest::SimOptions options;
    options.link = GetParam();
    SessionRig rig(options);
    rig.settings.modbus_responce = 2;
    // Kept short because every attempt at a silent device lasts this long, and failures have to
    // build up within the wait.
    rig.settings.modbus_timeout = 20;
    connectAndSeeValues(rig);

    ASSERT_EQ(rig.sim().command("fault silent on"), "ok");
    // The value has to be gone, with the error count at 2, the same number as modbus_responce
    // above, and the link state at failed, all seen in one look.
    EXPECT_TRUE(vxtest::waitUntil([&] {
        return rig.snapshot.value(U_AB) == 0 && rig.snapshot.errCount(U_AB) == 2 &&
               rig.snapshot.linkState.load() == kLinkReadFailed;
    }));
    // A failed link must not end the acquisition: its continued requests are what finds the device
    // again.
    EXPECT_EQ(rig.snapshot.acquisitionRunning.load(), 1u);
    EXPECT_TRUE(stillPolling(rig));

    ASSERT_EQ(rig.sim().command("fault silent off"), "ok");
    // Only the fault was lifted, with no new connect(), so the values can come back only through
    // the running acquisition.
    EXPECT_TRUE(vxtest::waitUntil([&] {
        return rig.snapshot.value(U_AB) != 0 && rig.snapshot.errCount(U_AB) == 0 &&
               rig.snapshot.linkState.load() == kLinkReadOk;
    }));

    rig.session->disconnect();
    EXPECT_FALSE(rig.session->connected());
    // U_AB was non-zero just before, so the zero seen here comes from the disconnect and not from
    // the earlier fault.
    EXPECT_EQ(rig.snapshot.value(U_AB), 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, SilentMidSession, ::testing::Values(Link::Tcp, Link::SerialRtu),
                         [](const auto& info) { return linkName(info.param); });

TEST(PeerCloses, AcquisitionRunsOnThroughTheLostLinkDisconnectCompletesAndReconnectWorks) {
    SessionRig rig;
    rig.settings.modbus_responce = 1;
    connectAndSeeValues(rig);

    // Every connection, also each one the session reopens by itself, is reset at its first request.
    rig.sim().command("fault drop on");
    EXPECT_TRUE(vxtest::waitUntil(
        [&] { return rig.snapshot.value(U_AB) == 0 && rig.snapshot.linkState.load() == kLinkReadFailed; }));
    EXPECT_TRUE(stillPolling(rig));
    rig.sim().command("fault drop off");
    EXPECT_TRUE(vxtest::waitUntil(
        [&] { return rig.snapshot.value(U_AB) != 0 && rig.snapshot.linkState.load() == kLinkReadOk; }));
    // The link is broken a second time so that disconnect() is tried on a lost link, not on the
    // one that has just recovered.
    rig.sim().command("fault drop on");
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.linkState.load() == kLinkReadFailed; }));

    rig.session->disconnect();
    EXPECT_FALSE(rig.session->connected());
    EXPECT_EQ(TCP_IsOpen(), 0);

    rig.sim().command("fault drop off");
    rig.ui.errors.clear();
    // The same session object connects again, so nothing left over from the lost link may stand in
    // its way.
    ASSERT_TRUE(rig.session->connect());
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.linkState.load() == kLinkReadOk; }));
    rig.session->disconnect();
}

TEST(SerialPortDisappears, AcquisitionRunsOnAndDisconnectCompletes) {
    vxtest::SimOptions options;
    options.link = Link::SerialRtu;
    SessionRig rig(options);
    rig.settings.modbus_responce = 1;
    rig.settings.modbus_timeout = 20;
    connectAndSeeValues(rig);

    // Destroys the simulator process, and the serial port goes with it. From here on rig.sim()
    // must not be called, as it would dereference an empty pointer.
    rig.killSimulator();
    EXPECT_TRUE(vxtest::waitUntil(
        [&] { return rig.snapshot.value(U_AB) == 0 && rig.snapshot.linkState.load() == kLinkReadFailed; }));
    EXPECT_TRUE(stillPolling(rig));

    // There is nothing left at the other end to answer, yet the stop has to complete, close the
    // port and leave the state at not connected instead of read failed.
    rig.session->disconnect();
    EXPECT_FALSE(rig.session->connected());
    EXPECT_EQ(COM_IsOpen(), 0);
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkNotConnected);
}
