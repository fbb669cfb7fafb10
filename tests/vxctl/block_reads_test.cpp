// Block reads of the poll table: how entries join into blocks, and the panel's own acquisition loop
// reading the bundled simulator's device through a block reader, pass by pass, beside the same loop
// reading it entry by entry. The device runs in the test's process (its register map, faults and
// answers as the simulator's links give them), so that a fault can start between two requests.
#include "block_reads.h"
#include "core/settings.h"
#include "device.h"
#include "faults.h"
#include "session/acquisition.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using Blocks = std::vector<std::pair<unsigned, unsigned>>;

Blocks firstAndCount(const std::vector<PollBlock>& blocks) {
    Blocks out;
    for (const PollBlock& b : blocks)
        out.emplace_back(b.reg, b.count);
    return out;
}

TEST(PollBlocks, NearEntriesOfTheDevicesFirmwareJoinUpToTheRequestLimit) {
    // The energy counters (firmware 14 on) with the measurements across the minute counter at 98-99,
    // the parameters across the ones the table leaves out.
    EXPECT_EQ(firstAndCount(planPollBlocks(kPollTable, 14)),
              (Blocks{{90, 49}, {150, 38}, {201, 2}, {240, 3}}));
    EXPECT_EQ(firstAndCount(planPollBlocks(kPollTable, 13)),
              (Blocks{{100, 39}, {150, 38}, {201, 2}, {240, 3}}));
    // Adjoining entries only.
    const Blocks adjoining = {{90, 6},  {100, 39}, {150, 7}, {161, 2}, {165, 1}, {169, 1},
                              {173, 1}, {176, 1},  {183, 1}, {187, 1}, {201, 2}, {240, 3}};
    EXPECT_EQ(firstAndCount(planPollBlocks(kPollTable, 14, kMaxBlockRegisters, 0)), adjoining);

    // Every entry is in exactly one block, in register order, at most the bridged registers apart.
    std::vector<int> seen(kPollCount, 0);
    for (const PollBlock& b : planPollBlocks(kPollTable, 14)) {
        unsigned next = b.reg;
        for (unsigned e : b.entries) {
            EXPECT_GE(kPollTable[e].reg, next);
            EXPECT_LE(kPollTable[e].reg, next + kMaxBridgedRegisters);
            next = kPollTable[e].reg + kPollTable[e].count;
            ++seen[e];
        }
        EXPECT_EQ(next, b.reg + b.count);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), int(kPollCount));

    const struct {
        const char* what;
        std::vector<PollEntry> table;
        unsigned maxRegisters, maxBridged;
        Blocks blocks;
    } cases[] = {
        {"out of order", {{10, 5, 1, 4}, {10, 3, 2, 4}, {10, 9, 1, 4}}, 125, 0, {{3, 3}, {9, 1}}},
        {"overlap", {{10, 100, 2, 4}, {10, 101, 1, 4}, {10, 102, 1, 4}}, 125, 6, {{100, 2}, {101, 2}}},
        {"limit",
         {{10, 100, 2, 4}, {10, 102, 2, 4}, {10, 104, 1, 4}, {10, 105, 2, 4}},
         4,
         6,
         {{100, 4}, {104, 3}}},
        {"an entry over the limit stands alone",
         {{10, 100, 1, 4}, {10, 101, 3, 4}},
         2,
         6,
         {{100, 1}, {101, 3}}},
        {"firmware", {{10, 100, 1, 4}, {15, 101, 1, 4}, {10, 102, 1, 4}}, 125, 0, {{100, 1}, {102, 1}}},
        {"gaps",
         {{10, 100, 1, 4}, {10, 107, 1, 4}, {10, 115, 1, 4}, {10, 116, 1, 4}},
         125,
         6,
         {{100, 8}, {115, 2}}},
        {"a gap counts to the limit", {{10, 100, 1, 4}, {10, 105, 1, 4}}, 5, 6, {{100, 1}, {105, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstAndCount(planPollBlocks(c.table, 14, c.maxRegisters, c.maxBridged)), c.blocks)
            << c.what;
    std::vector<PollEntry> wide;
    for (unsigned r = 0; r < 300; ++r)
        wide.push_back({10, r, 1, 4});
    EXPECT_EQ(firstAndCount(planPollBlocks(wide, 14)), (Blocks{{0, 125}, {125, 125}, {250, 50}}));
}

// A block's request and answer fit three quarters of the time-out on the line, and one register more
// would not; a single entry is always read.
TEST(PollBlocks, ABlockFitsItsAnswerIntoTheTimeOutOfTheSerialLine) {
    const struct {
        SerialLine line;
        unsigned limit;
    } cases[] = {
        {{9600, 11, false, 100}, 26}, {{19200, 11, false, 100}, 58}, {{9600, 11, true, 100}, 9},
        {{19200, 11, true, 100}, 25}, {{9600, 10, false, 100}, 29},  {{9600, 11, false, 1000}, 125},
        {{9600, 11, false, 10}, 1},   {{19200, 12, true, 300}, 83},
    };
    for (const auto& c : cases) {
        const SerialLine& l = c.line;
        const unsigned limit = lineBlockLimit(l);
        EXPECT_EQ(limit, c.limit) << l.bitsPerSecond << (l.ascii ? " ASCII " : " RTU ") << l.timeoutMs
                                  << " ms";
        const auto lineMs = [&](unsigned registers) {
            const unsigned characters = l.ascii ? 17 + 11 + 4 * registers : 8 + 5 + 2 * registers;
            return 1000.0 * characters * l.bitsPerCharacter / l.bitsPerSecond;
        };
        if (limit > 1) {
            EXPECT_LE(lineMs(limit), 0.75 * l.timeoutMs);
        }
        if (limit < kMaxBlockRegisters) {
            EXPECT_GT(lineMs(limit + 1), 0.75 * l.timeoutMs);
        }
    }
    // At 9600 bit/s the measurements and the parameters take two requests each.
    EXPECT_EQ(firstAndCount(planPollBlocks(kPollTable, 14, lineBlockLimit({9600, 11, false, 100}))),
              (Blocks{{90, 26}, {116, 23}, {150, 24}, {176, 12}, {201, 2}, {240, 3}}));
}

// The simulator's device answering function-03 requests for unit 1, as over its links.
struct SimulatedDevice {
    explicit SimulatedDevice(std::vector<std::uint16_t> gaps = {})
        : device([&] {
              vxsim::DeviceConfig c;
              c.seed = 7;
              c.gaps = std::move(gaps);
              return c;
          }()) {}

    int read(unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
        ++requests;
        if (beforeRequest)
            beforeRequest(requests);
        const vxsim::Bytes pdu{3, std::uint8_t(reg >> 8), std::uint8_t(reg), std::uint8_t(count >> 8),
                               std::uint8_t(count)};
        const auto reply = vxsim::replyTo(device, faults, 1, std::uint8_t(unit), pdu, false);
        if (!reply)
            return IO_ERR_TIMEOUT;
        if (reply->pdu[0] & 0x80)
            return IO_ERR_EXCEPTION;
        unsigned bytes = reply->pdu[1];
        if (cutAnswersAt > 0)
            bytes = std::min(bytes, 2 * cutAnswersAt);
        if (bytes >= size)
            return IO_ERR_SIZE;
        std::copy(reply->pdu.begin() + 2, reply->pdu.begin() + 2 + bytes, data);
        return int(bytes);
    }

    vxsim::Device device;
    vxsim::Faults faults;
    unsigned requests = 0;
    std::function<void(unsigned)> beforeRequest; // with the request's number since the start
    // Answers with at most this many registers whatever was asked (0: as asked), as no link of the
    // simulator does.
    unsigned cutAnswersAt = 0;
};

// One acquisition loop over a device, reading through a block reader or entry by entry.
struct Reading {
    Reading(SimulatedDevice& device, bool blocks)
        : loop(snapshot, settings,
               [this, &device, blocks](unsigned u, unsigned r, unsigned c, unsigned char* d, unsigned s) {
                   const auto direct = [&device](unsigned u2, unsigned r2, unsigned c2, unsigned char* d2,
                                                 unsigned s2) { return device.read(u2, r2, c2, d2, s2); };
                   return blocks ? reader.read(direct, snapshot.firmware.load(), u, r, c, d, s)
                                 : direct(u, r, c, d, s);
               }) {
        snapshot.firmware = 14;
        loop.setPassInterval(std::chrono::milliseconds(1000)); // every entry on every pass
    }
    void pass() {
        std::stop_source stop;
        ASSERT_TRUE(loop.runPass(stop.get_token()));
    }
    std::vector<std::pair<std::uint32_t, bool>> values() const {
        std::vector<std::pair<std::uint32_t, bool>> out;
        for (unsigned i = 0; i < kPollCount; ++i)
            out.emplace_back(snapshot.value(PollIndex(i)), snapshot.readOk(PollIndex(i)));
        return out;
    }

    CSettings settings;
    CSnapshot snapshot;
    BlockReader reader;
    CAcquisitionLoop loop;
};

unsigned requestsOfAPass(SimulatedDevice& device, Reading& reading) {
    const unsigned before = device.requests;
    reading.pass();
    return device.requests - before;
}

std::size_t blockCount() {
    return planPollBlocks(kPollTable, 14).size();
}

TEST(BlockReads, GiveTheValuesOfSingleReadsInFewerRequests) {
    const struct {
        const char* what;
        std::vector<std::uint16_t> gaps;
        PollIndex unread; // kPollCount: none
        unsigned settled; // requests of a pass once the refusals are known
        Blocks refused;
    } cases[] = {
        {"every block answered", {}, PollIndex(kPollCount), 4, {}},
        // 90-138 refused, then 100-138 as well: its 33 entries alone, the one in the gap failing.
        {"a gap in 100-138", {103}, I_ZERO, 1 + 33 + 1 + 2, {{90, 49}, {100, 39}}},
        // 150-187 refused: its 8 runs of adjoining entries.
        {"a gap between entries", {160}, PollIndex(kPollCount), 1 + 8 + 2, {{150, 38}}},
    };
    for (const auto& c : cases) {
        SimulatedDevice device(c.gaps), reference(c.gaps);
        Reading blocks(device, true), single(reference, false);
        unsigned requests = 0;
        for (int pass = 0; pass < 4; ++pass) {
            device.device.setRegister(100, std::uint16_t(50 + pass)); // a new value every pass
            reference.device.setRegister(100, std::uint16_t(50 + pass));
            requests = requestsOfAPass(device, blocks);
            EXPECT_EQ(requestsOfAPass(reference, single), kPollCount) << c.what;
            ASSERT_EQ(blocks.values(), single.values()) << c.what << ", pass " << pass;
            EXPECT_EQ(blocks.snapshot.value(I_A), 50u + unsigned(pass)) << c.what;
            for (unsigned i = 0; i < kPollCount; ++i)
                EXPECT_EQ(blocks.snapshot.readOk(PollIndex(i)), i != c.unread) << c.what << ", entry " << i;
        }
        EXPECT_EQ(requests, c.settled) << c.what;
        EXPECT_EQ(blocks.reader.refusedBlocks(), c.refused) << c.what;
    }
}

TEST(BlockReads, ADeviceThatRefusesEverythingForAWhileIsReadInBlocksAgainAfterwards) {
    SimulatedDevice device;
    Reading reading(device, true);
    reading.pass();
    device.faults.exceptionCode = 6; // busy
    reading.pass();
    for (unsigned i = 0; i < kPollCount; ++i)
        EXPECT_FALSE(reading.snapshot.readOk(PollIndex(i))) << i;
    device.faults.exceptionCode = 0;
    EXPECT_EQ(requestsOfAPass(device, reading), blockCount());
    EXPECT_TRUE(reading.reader.refusedBlocks().empty());
    for (unsigned i = 0; i < kPollCount; ++i)
        EXPECT_TRUE(reading.snapshot.readOk(PollIndex(i))) << i;
}

// The dashboard's schedule reads the slow and medium entries on some passes only: what a block brought
// along for them on a pass that did not ask is not handed to a later one.
TEST(BlockReads, AnEntryLeftOutOfAPassIsNotHandedItsBlocksValueLater) {
    SimulatedDevice device;
    Reading reading(device, true);
    reading.loop.setPassInterval(std::chrono::milliseconds(0)); // the class schedule
    while (reading.loop.schedule().classMask() != kClassFast)
        reading.pass();
    reading.pass(); // fast entries only; the block 90-138 also holds I_ZERO and FREQ
    ASSERT_TRUE(reading.loop.schedule().reads(kClassMedium));
    device.faults.silent = true;
    reading.pass();
    for (PollIndex i : {I_A, I_ZERO, FREQ})
        EXPECT_FALSE(reading.snapshot.readOk(i)) << i;
}

// Blocks whose answers fail where their entries alone answer (cut short here, as no link of the
// simulator does; too long for the time-out behind a gateway alike): their entries are read alone in
// that pass, and after two such passes the block is read in smaller parts.
TEST(BlockReads, ABlockThatFailsWhereItsEntriesAnswerIsReadInSmallerParts) {
    SimulatedDevice device, reference;
    device.cutAnswersAt = reference.cutAnswersAt = 10;
    Reading blocks(device, true), single(reference, false);
    for (int pass = 0; pass < 6; ++pass) {
        blocks.pass();
        single.pass();
        ASSERT_EQ(blocks.values(), single.values()) << pass;
        for (unsigned i = 0; i < kPollCount; ++i)
            EXPECT_TRUE(blocks.snapshot.readOk(PollIndex(i))) << i;
        if (pass == 0) {
            EXPECT_TRUE(blocks.reader.refusedBlocks().empty()) << "one failure is no refusal";
        }
    }
    // 90-138 and 150-187, then the run 100-138 of the first.
    EXPECT_EQ(blocks.reader.refusedBlocks(), (Blocks{{90, 49}, {150, 38}, {100, 39}}));
}

// A device that stops answering part-way through a pass: what its blocks brought before is handed on,
// nothing after it, and no later pass is handed a value of an earlier one.
TEST(BlockReads, AFailureLeavesEveryEntryItsOwnReadAndNoValueOutlivesItsPass) {
    SimulatedDevice device;
    Reading reading(device, true);
    reading.pass();
    const unsigned firstRequestOfPass2 = device.requests + 1;
    device.beforeRequest = [&](unsigned n) { device.faults.silent = n > firstRequestOfPass2; };
    reading.pass();
    // The first block of the pass, 90-138, came; STATUS, the next request, did not.
    for (PollIndex i : {I_A, I_AVG_C, FREQ, EA_A, EA_C})
        EXPECT_TRUE(reading.snapshot.readOk(i)) << i;
    for (PollIndex i : {STATUS, ALARMS, CT_CFG, P_ind, P_dUd})
        EXPECT_FALSE(reading.snapshot.readOk(i)) << i;
    // Silent from the start of a pass: every entry fails after a request of its own, as single reads
    // of a silent device would, and each block of several entries costs one request more.
    device.beforeRequest = nullptr;
    device.faults.silent = true;
    const auto blocks = planPollBlocks(kPollTable, 14);
    const auto joined =
        std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return b.entries.size() > 1; });
    EXPECT_EQ(requestsOfAPass(device, reading), kPollCount + unsigned(joined));
    for (unsigned i = 0; i < kPollCount; ++i)
        EXPECT_FALSE(reading.snapshot.readOk(PollIndex(i))) << i;
    device.faults.silent = false;
    EXPECT_EQ(requestsOfAPass(device, reading), blockCount());
}

} // namespace
