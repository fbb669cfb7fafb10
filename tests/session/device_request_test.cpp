// Device requests with retries against the simulator: whole answers read in one request, refused and
// unanswered requests tried as often as modbus_responce says, writes that reach the device.
#include "session/device_request.h"
#include "session_rig.h"

#include "vxio.h"

#include <gtest/gtest.h>

using namespace sessiontest;

namespace {

class DeviceRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        // A short limit matters here because each attempt at the silent device waits it out, and
        // the retry test makes many of them.
        DLL_SetIOTimeout(30);
        ASSERT_EQ(TCP_Open(u"127.0.0.1", unsigned(sim.tcpPort())), 0);
        settings.modbus_adr = 1;
    }
    void TearDown() override { TCP_Close(); }

    vxtest::SimProcess sim;
    CSettings settings;
    CountingIo counter;
    // Must stay declared below counter, which its initialiser uses; the calls it holds point back
    // into that object.
    DeviceIo io = counter.io();
};

} // namespace

TEST_F(DeviceRequests, AWholeAnswerIsReadInOneRequest) {
    // Values whose bytes and positions all differ, so a swapped byte or a shifted word cannot pass
    // unnoticed.
    const int held[] = {0x1234, 0xABCD, 7, 0};
    for (int i = 0; i < 4; ++i)
        sim.set(243 + i, held[i]);
    // held has four entries, so this loop relies on kMaxRequestRegisters being at most 4.
    for (unsigned count = 1; count <= kMaxRequestRegisters; ++count) {
        counter.reset();
        const auto answer = readRegisters(io, RequestTarget{1, 3}, 243, count);
        ASSERT_TRUE(answer) << count << " registers";
        EXPECT_EQ(counter.reads(), 1);
        for (unsigned i = 0; i < count; ++i)
            EXPECT_EQ(answer->word(i), held[i]) << count << " registers, word " << i;
    }
}

TEST_F(DeviceRequests, AConfirmedWriteIsSentOnceAndReachesTheDevice) {
    settings.modbus_responce = 3;
    EXPECT_TRUE(writeRegister(io, RequestTarget::fromSettings(settings), 153, 17));
    EXPECT_EQ(counter.writes(), 1);
    EXPECT_EQ(sim.get(153), 17);
}

TEST_F(DeviceRequests, RefusedAndUnansweredRequestsGetModbusResponceAttempts) {
    // The refused writes below try held + 1, so finding held again at the end proves that none of
    // them took effect.
    const int held = sim.get(153);
    for (const char* fault : {"fault exception 4", "fault silent on"}) {
        // The faults are cleared first so that each is tested alone, not on top of the one before.
        ASSERT_EQ(sim.command("fault clear"), "ok");
        ASSERT_EQ(sim.command(fault), "ok");
        for (int responce : {0, 1, 3}) {
            SCOPED_TRACE(std::string(fault) + ", modbus_responce " + std::to_string(responce));
            settings.modbus_responce = responce;
            const RequestTarget target = RequestTarget::fromSettings(settings);
            counter.reset();
            int failedAttempts = 0;
            EXPECT_FALSE(readRegisters(io, target, 243, 2, [&] { ++failedAttempts; }));
            // At least one attempt is made even with a setting of 0: the settings 0, 1 and 3 give
            // 1, 1 and 3 attempts. The callback runs after each failed attempt, the last one
            // included.
            EXPECT_EQ(counter.reads(), std::max(responce, 1));
            EXPECT_EQ(failedAttempts, std::max(responce, 1));
            EXPECT_FALSE(writeRegister(io, target, 153, held + 1));
            EXPECT_EQ(counter.writes(), std::max(responce, 1));
        }
    }
    ASSERT_EQ(sim.command("fault clear"), "ok");
    EXPECT_EQ(sim.get(153), held);
}
