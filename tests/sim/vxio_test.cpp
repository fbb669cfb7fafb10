// vxio against the simulator over every link: parameter reads and writes, range refusals, and the
// result code each injected fault must produce.
#include "sim_process.h"

#include <vxio.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vxtest::SimOptions;
using vxtest::SimProcess;
using vxtest::waitUntil;
using Link = SimOptions::Link;

constexpr unsigned kNormalTimeoutMs = 1000;
constexpr unsigned kFaultTimeoutMs = 150; // only ever waited out when the fault is expected to win

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class VxioAgainstSimulator : public testing::TestWithParam<Link> {
  protected:
    void start(int firmware = 14) {
        sim_ = std::make_unique<SimProcess>(SimOptions{GetParam(), 1, 5, firmware, {}});
        ASSERT_EQ(open(), 0);
    }
    void TearDown() override {
        COM_Close();
        TCP_Close();
    }
    int open() {
        DLL_SetIOTimeout(kNormalTimeoutMs);
        if (GetParam() == Link::Tcp)
            return TCP_Open(u"127.0.0.1", static_cast<unsigned>(sim_->tcpPort()));
        DLL_SetIOMode(GetParam() == Link::SerialAscii ? 1 : 0);
        if (int rc = COM_Open(wide(sim_->serialPath()).c_str()); rc != 0)
            return rc;
        return COM_Setup(1, 3, 0, 0);
    }
    // Register values, or the failing result code as the only element's negative twin.
    int read(unsigned reg, unsigned count, std::vector<int>& values) {
        unsigned char data[256] = {};
        const int rc = MODBUS_Read03(1, reg, count, data, sizeof data);
        values.clear();
        for (int i = 0; i + 1 < rc; i += 2)
            values.push_back(data[i] << 8 | data[i + 1]);
        return rc;
    }
    int write(unsigned reg, int value) { return MODBUS_Write06(1, reg, &value); }
    bool linkIsOpen() { return GetParam() == Link::Tcp ? TCP_IsOpen() == 1 : COM_IsOpen() == 1; }

    std::unique_ptr<SimProcess> sim_;
};

TEST_P(VxioAgainstSimulator, ReadsAndWritesParametersAndSeesRangeRefusals) {
    start();
    std::vector<int> values;
    ASSERT_EQ(read(0, 2, values), 4);
    EXPECT_EQ(values, (std::vector<int>{5, 14}));

    ASSERT_EQ(write(153, 12), 1);
    ASSERT_EQ(read(153, 1, values), 2);
    EXPECT_EQ(values, std::vector<int>{12});
    EXPECT_EQ(sim_->get(153), 12);

    EXPECT_EQ(write(153, 451), -103);
    EXPECT_EQ(MODBUS_GetDeviceError(), 3u);
    EXPECT_EQ(sim_->get(153), 12) << "a refused value is not stored";
    EXPECT_EQ(write(200, 15), -103) << "the firmware version cannot be changed";
    EXPECT_EQ(MODBUS_GetDeviceError(), 3u);
    EXPECT_EQ(read(400, 1, values), -103) << "no such register";
    EXPECT_EQ(MODBUS_GetDeviceError(), 2u);

    // The load relay command shows in status bit 1.
    ASSERT_EQ(write(220, 0), 1);
    ASSERT_EQ(read(240, 1, values), 2);
    EXPECT_EQ(values[0] & 0x02, 0);
    ASSERT_EQ(write(220, 2), 1);
    ASSERT_EQ(read(240, 1, values), 2);
    EXPECT_EQ(values[0] & 0x02, 0x02);
}

TEST_P(VxioAgainstSimulator, EachFaultGivesItsResultCode) {
    struct Case {
        const char* command;
        int expected;
        unsigned deviceError;
        bool serialOnly;
    };
    // The late answer (700 ms) comes while the serial master still waits for the line to fall silent
    // after its two timed-out requests (150 ms each, then 150 ms of silence each), not just as the next
    // request goes out: that request is then one the busy simulator never hears. Having seen that, the
    // serial master waits out 700 ms and more after each failed request, so the pause must outlast a
    // failed read and the wait before the write ("fault clear" ends it early).
    const Case cases[] = {
        {"fault silent on", -102, 0, false}, {"fault late 700", -102, 0, false},
        {"fault pause 5", -102, 0, false},   {"fault checksum on", -104, 0, true},
        {"fault unit on", -105, 0, false},   {"fault exception 4", -103, 4, false},
    };
    start();
    std::vector<int> values;
    for (const Case& c : cases) {
        if (c.serialOnly && GetParam() == Link::Tcp)
            continue;
        SCOPED_TRACE(c.command);
        ASSERT_EQ(sim_->command(c.command), "ok");
        DLL_SetIOTimeout(kFaultTimeoutMs);
        EXPECT_EQ(read(0, 2, values), c.expected);
        EXPECT_EQ(MODBUS_GetDeviceError(), c.deviceError);
        EXPECT_EQ(write(153, 12), c.expected);

        // Once the fault is off the device answers again (late answers may still be on their way).
        ASSERT_EQ(sim_->command("fault clear"), "ok");
        DLL_SetIOTimeout(kNormalTimeoutMs);
        EXPECT_TRUE(waitUntil([&] { return read(0, 2, values) == 4 && values == std::vector<int>{5, 14}; }));
    }
}

TEST_P(VxioAgainstSimulator, FirmwareBelow11HasNarrowerRanges) {
    start(10);
    std::vector<int> values;
    ASSERT_EQ(read(200, 1, values), 2);
    EXPECT_EQ(values, std::vector<int>{10});
    EXPECT_EQ(write(162, 4), -103); // rrS: modes 0-3 only
    EXPECT_EQ(write(157, 181), -103);
    EXPECT_EQ(write(157, 180), 1);
    EXPECT_EQ(read(239, 1, values), -103) << "energy reset exists from firmware 14 on";
}

INSTANTIATE_TEST_SUITE_P(Links, VxioAgainstSimulator,
                         testing::Values(Link::Tcp, Link::SerialRtu, Link::SerialAscii),
                         [](const auto& info) { return vxtest::linkLabel(info.param); });

// TCP only: an answer to an older transaction in front of the real one, and a dropped connection.
class VxioTcpFaults : public testing::Test {
  protected:
    void SetUp() override {
        DLL_SetIOTimeout(kNormalTimeoutMs);
        ASSERT_EQ(TCP_Open(u"127.0.0.1", static_cast<unsigned>(sim_.tcpPort())), 0);
    }
    void TearDown() override { TCP_Close(); }
    int readIdentification() {
        unsigned char data[8] = {};
        const int rc = MODBUS_Read03(1, 0, 2, data, sizeof data);
        return rc == 4 && data[1] == 5 && data[3] == 14 ? 1 : rc == 4 ? 0 : rc;
    }
    SimProcess sim_;
};

TEST_F(VxioTcpFaults, StaleAnswerIsSkipped) {
    ASSERT_EQ(sim_.command("fault stale on"), "ok");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readIdentification(), 1) << "request " << i;
    int value = 12;
    EXPECT_EQ(MODBUS_Write06(1, 153, &value), 1);
}

TEST_F(VxioTcpFaults, DroppedConnectionEndsInSendFailure) {
    ASSERT_EQ(readIdentification(), 1);
    ASSERT_EQ(sim_.command("fault drop on"), "ok");
    DLL_SetIOTimeout(kFaultTimeoutMs);
    // The request that meets the reset fails; at the latest the next send fails and closes the link.
    EXPECT_LT(readIdentification(), 0);
    int rc = readIdentification();
    if (rc != -106)
        rc = readIdentification();
    EXPECT_EQ(rc, -106);
    EXPECT_EQ(TCP_IsOpen(), 0);

    // "fault drop" resets the connections that exist right now; a reconnect then works.
    ASSERT_EQ(sim_.command("fault clear"), "ok");
    DLL_SetIOTimeout(kNormalTimeoutMs);
    ASSERT_EQ(TCP_Open(u"127.0.0.1", static_cast<unsigned>(sim_.tcpPort())), 0);
    ASSERT_EQ(readIdentification(), 1);
    ASSERT_EQ(sim_.command("fault drop"), "ok");
    EXPECT_LT(readIdentification(), 0);
    ASSERT_EQ(TCP_Open(u"127.0.0.1", static_cast<unsigned>(sim_.tcpPort())), 0);
    EXPECT_EQ(readIdentification(), 1);
}

} // namespace
