// The acquisition loop driven pass by pass with an in-memory device. The real device and link are
// exercised by the integration tests; this one pins the per-pass rules exactly.
#include "session/acquisition.h"

#include "core/settings.h"
#include "wait_until.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <vector>

namespace {

// Stands in for the device: registers are answered from a map, and each request is logged before
// its outcome is decided, so even a failed read shows up in requested.
struct FakeDevice {
    std::map<unsigned, std::uint16_t> registers;
    bool silent = false;
    unsigned answeredRegisters = 0;  // answer this many registers whatever was asked (0: as asked)
    std::vector<unsigned> requested; // first register of every request

    int read(unsigned, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
        requested.push_back(reg);
        if (silent)
            return -102;
        // Each register takes two bytes, so a request larger than the caller's buffer ends with a
        // negative result before anything is written.
        if (count * 2 > size)
            return -7;
        if (answeredRegisters)
            count = answeredRegisters;
        for (unsigned i = 0; i < count; ++i) {
            // The map's operator[] creates a missing register as 0, so a test sets just the
            // registers it cares about and the rest of the poll table still reads successfully.
            const std::uint16_t v = registers[reg + i];
            // High byte first, as Modbus sends a register: 150 (0x0096) becomes 00 96.
            data[2 * i] = std::uint8_t(v >> 8);
            data[2 * i + 1] = std::uint8_t(v);
        }
        return int(count * 2);
    }
    bool wasRead(unsigned reg) const { return std::count(requested.begin(), requested.end(), reg) > 0; }
};

class AcquisitionLoopTest : public ::testing::Test {
  protected:
    // The energy counters are read only from firmware 14 on, so the tests that expect the full
    // table of 53 entries depend on this value.
    AcquisitionLoopTest() { snapshot.firmware = 14; }

    // The read function captures the fixture, so the loop must not outlive it. The loop shares the
    // fixture's snapshot, where the tests look for the results.
    CAcquisitionLoop makeLoop() {
        return CAcquisitionLoop(snapshot, settings,
                                [this](unsigned u, unsigned r, unsigned c, unsigned char* d, unsigned s) {
                                    return device.read(u, r, c, d, s);
                                });
    }

    CSettings settings;
    CSnapshot snapshot;
    FakeDevice device;
    // A stop request cannot be taken back, but GoogleTest builds a new fixture for each test, so a
    // stop in one test does not reach the next.
    std::stop_source stop;
};

} // namespace

TEST_F(AcquisitionLoopTest, CurrentsAreScaledFromTheSecondPassOnceTheTransformerIsKnown) {
    device.registers[100] = 57;  // I_A
    device.registers[103] = 9;   // I_ZERO
    device.registers[150] = 1;   // CT_CFG low word: transformer in use
    device.registers[151] = 150; // CT_CFG high word: rated 150 A
    CAcquisitionLoop loop = makeLoop();

    ASSERT_TRUE(loop.runPass(stop.get_token()));
    EXPECT_EQ(snapshot.value(I_A), 57u) << "CT_CFG is read after I_A in the first pass";
    // The first register is the low word and the second the high word: 150 * 65536 + 1 = 9830401.
    EXPECT_EQ(snapshot.value(CT_CFG), 150u << 16 | 1u);

    ASSERT_TRUE(loop.runPass(stop.get_token()));
    // The raw reading is still 57. The rated 150 A stored by the first pass now makes it 57 * 10 =
    // 570, while I_ZERO below stays unscaled.
    EXPECT_EQ(snapshot.value(I_A), 570u);
    EXPECT_EQ(snapshot.value(I_ZERO), 9u);
}

TEST_F(AcquisitionLoopTest, EnergyCountersAreReadFromFirmware14Only) {
    device.registers[90] = 7;
    for (unsigned firmware : {13u, 14u}) {
        device.requested.clear();
        // EA_A has to start from 0, otherwise a value left by the previous round could pass for a
        // fresh read.
        snapshot.clear();
        snapshot.firmware = firmware;
        CAcquisitionLoop loop = makeLoop();
        // Six passes take in every mix of classes seen in the pass-count test below, so a counter
        // that stays unread was held back by the firmware and not by its class.
        for (int pass = 0; pass < 6; ++pass)
            ASSERT_TRUE(loop.runPass(stop.get_token()));
        EXPECT_EQ(device.wasRead(90), firmware >= 14) << "firmware " << firmware;
        EXPECT_EQ(snapshot.value(EA_A), firmware >= 14 ? 7u : 0u) << "firmware " << firmware;
    }
}

// Three opening passes read all classes (23 + 6 + 24 = 53), the fourth only the fast entries (23),
// the fifth fast and medium (23 + 6 = 29), and the sixth everything again.
TEST_F(AcquisitionLoopTest, EachPassReadsTheEntriesOfItsClassMaskInTableOrder) {
    CAcquisitionLoop loop = makeLoop();
    std::vector<std::size_t> readsPerPass;
    for (int pass = 0; pass < 6; ++pass) {
        device.requested.clear();
        ASSERT_TRUE(loop.runPass(stop.get_token()));
        readsPerPass.push_back(device.requested.size());
    }
    // 23 fast, 6 medium and 24 slow entries.
    EXPECT_EQ(readsPerPass, (std::vector<std::size_t>{53, 53, 53, 23, 29, 53}));
    EXPECT_EQ(device.requested.front(), 100u); // last pass again reads I_A first
    EXPECT_EQ(device.requested.back(), 201u);  // and P_dUd last
}

TEST_F(AcquisitionLoopTest, FailedReadsKeepTheValueForModbusResponceFailuresAndSetTheLinkState) {
    // With limit 0 the loop over tolerated failures does not run and the first failed read already
    // zeroes the value. With limit 3, failures 1 to 3 keep 42 and the fourth zeroes it.
    for (int limit : {0, 3}) {
        settings.modbus_responce = limit;
        device.silent = false;
        device.registers[100] = 42;
        CAcquisitionLoop loop = makeLoop();
        ASSERT_TRUE(loop.runPass(stop.get_token()));
        EXPECT_EQ(snapshot.linkState.load(), kLinkReadOk);
        EXPECT_TRUE(snapshot.readOk(I_A));

        device.silent = true;
        for (int failure = 1; failure <= limit; ++failure) {
            ASSERT_TRUE(loop.runPass(stop.get_token()));
            EXPECT_EQ(snapshot.value(I_A), 42u) << "limit " << limit << " failure " << failure;
            // The kept value is the last good one, not a present reading.
            EXPECT_FALSE(snapshot.readOk(I_A)) << "limit " << limit << " failure " << failure;
        }
        ASSERT_TRUE(loop.runPass(stop.get_token()));
        EXPECT_EQ(snapshot.value(I_A), 0u) << "limit " << limit;
        // The count stops at the limit: after the fourth failure with limit 3 it is still 3.
        EXPECT_EQ(snapshot.errCount(I_A), unsigned(limit));
        EXPECT_EQ(snapshot.linkState.load(), kLinkReadFailed);

        EXPECT_FALSE(snapshot.readOk(I_A));

        device.silent = false;
        // One good read is enough to restore the value, clear the error count and set the link
        // state back.
        ASSERT_TRUE(loop.runPass(stop.get_token()));
        EXPECT_EQ(snapshot.value(I_A), 42u);
        EXPECT_EQ(snapshot.errCount(I_A), 0u);
        EXPECT_EQ(snapshot.linkState.load(), kLinkReadOk);
        EXPECT_TRUE(snapshot.readOk(I_A));
        snapshot.clear();
        EXPECT_FALSE(snapshot.readOk(I_A)); // after a disconnect nothing counts as read
    }
}

TEST_F(AcquisitionLoopTest, AnAnswerWithAnotherRegisterCountIsAFailedRead) {
    device.registers[100] = 42; // I_A, one register
    device.registers[150] = 1;  // CT_CFG, two registers
    device.registers[151] = 100;
    settings.modbus_responce = 3;
    CAcquisitionLoop loop = makeLoop();
    ASSERT_TRUE(loop.runPass(stop.get_token()));
    ASSERT_EQ(snapshot.value(CT_CFG), 100u << 16 | 1u);

    // A changed low word would expose a half-stored answer: if the single register delivered were
    // merged in, CT_CFG would end in 7 instead of 1.
    device.registers[150] = 7;
    // Now the one-register I_A gets a whole answer, while CT_CFG gets 2 bytes where it needs 4.
    // I_A stays 42 because a rated 100 A leaves it unscaled.
    device.answeredRegisters = 1;
    ASSERT_TRUE(loop.runPass(stop.get_token()));
    EXPECT_EQ(snapshot.value(CT_CFG), 100u << 16 | 1u) << "the old value stays, nothing mixed in";
    EXPECT_EQ(snapshot.errCount(CT_CFG), 1u);
    EXPECT_EQ(snapshot.value(I_A), 42u);
    EXPECT_EQ(snapshot.errCount(I_A), 0u);

    // The reverse case: 4 bytes are too many for I_A and right for CT_CFG, whose error count
    // returns to 0. This is the third pass, which still reads every class, so both entries are
    // requested.
    device.answeredRegisters = 2;
    ASSERT_TRUE(loop.runPass(stop.get_token()));
    EXPECT_EQ(snapshot.errCount(I_A), 1u);
    EXPECT_EQ(snapshot.errCount(CT_CFG), 0u);
}

TEST_F(AcquisitionLoopTest, AStopRequestIsSeenBetweenTwoReads) {
    int reads = 0;
    // The stop is requested from inside the fifth read. That read still completes, and the pass
    // must return false before a sixth one begins.
    CAcquisitionLoop loop(snapshot, settings, [&](unsigned, unsigned, unsigned, unsigned char*, unsigned) {
        if (++reads == 5)
            stop.request_stop();
        return 2;
    });
    EXPECT_FALSE(loop.runPass(stop.get_token()));
    EXPECT_EQ(reads, 5);
    // A pass cut short does not reset the running mark itself.
    EXPECT_EQ(snapshot.acquisitionRunning.load(), 1u);
}

// With an interval set, the class masks no longer apply: the fourth pass, which would read 23
// entries in continuous mode, reads the whole table too.
TEST_F(AcquisitionLoopTest, APacedLoopReadsEveryEntryOnEveryPass) {
    CAcquisitionLoop loop = makeLoop();
    loop.setPassInterval(std::chrono::milliseconds(1000));
    for (int pass = 0; pass < 6; ++pass) {
        device.requested.clear();
        ASSERT_TRUE(loop.runPass(stop.get_token()));
        EXPECT_EQ(device.requested.size(), std::size_t(kPollCount)) << pass;
    }
}

// One pass, then the wait for the next interval, which a stop ends at once.
TEST_F(AcquisitionLoopTest, APacedLoopWaitsForTheIntervalAndAStopEndsTheWait) {
    // Atomic because the loop's thread counts while the test thread polls the value.
    std::atomic<int> reads{0};
    CAcquisitionLoop loop(snapshot, settings,
                          [&](unsigned, unsigned, unsigned count, unsigned char*, unsigned) {
                              reads.fetch_add(1);
                              return int(2 * count);
                          });
    loop.setPassInterval(std::chrono::hours(1));
    // The loop gets the jthread's own stop token, not the fixture's. Being declared after the loop
    // and the counter, the thread is stopped and joined before they are destroyed, even when the
    // assertion below leaves the test early.
    std::jthread thread([&](std::stop_token token) { loop.run(token); });
    ASSERT_TRUE(vxtest::waitUntil([&] { return reads.load() >= int(kPollCount); }));
    thread.request_stop();
    thread.join(); // an hour's wait would end the test by its time-out
    // Exactly one table's worth of reads shows that the stop ended the wait without starting a
    // second pass.
    EXPECT_EQ(reads.load(), int(kPollCount));
}
