// The link counter of a connected session against the simulator's faults, over a pseudo-terminal (RTU
// and ASCII) and loopback TCP: each fault raises its own count and no other, the kinds add up to the
// requests, and good exchanges are timed no shorter than the device takes to answer.
#include "session_rig.h"

#include "vxio.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using Link = vxtest::SimOptions::Link;

namespace {

// Each request has to end in exactly one of these kinds, so for a finished session the sum equals
// the number of requests. wrongSize has no term of its own here.
std::uint64_t kindTotal(const LinkCounts& c) {
    return c.answered + c.timeouts + c.checksumErrors + c.exceptionTotal() + c.wrongUnit + c.otherErrors();
}

// How far `after` moved on from `before`, kind by kind.
LinkCounts growth(const LinkCounts& before, const LinkCounts& after) {
    // Both arguments must come from the same connection, the older one first: the counts are
    // unsigned and a difference below zero would wrap round. Response times are not carried over,
    // so d holds counts only.
    LinkCounts d;
    d.requests = after.requests - before.requests;
    d.answered = after.answered - before.answered;
    d.timeouts = after.timeouts - before.timeouts;
    d.checksumErrors = after.checksumErrors - before.checksumErrors;
    d.wrongUnit = after.wrongUnit - before.wrongUnit;
    d.wrongSize = after.wrongSize - before.wrongSize;
    for (const auto& [code, n] : after.exceptions) {
        const auto was = before.exceptions.find(code);
        // A code missing from before counts as 0, and a code that did not grow gets no entry. With
        // 3 exceptions of code 4 before and 11 after, d.exceptions holds 8 under code 4.
        if (const std::uint64_t grew = n - (was == before.exceptions.end() ? 0 : was->second))
            d.exceptions[code] = grew;
    }
    for (const auto& [code, n] : after.otherByCode) {
        const auto was = before.otherByCode.find(code);
        if (const std::uint64_t grew = n - (was == before.otherByCode.end() ? 0 : was->second))
            d.otherByCode[code] = grew;
    }
    return d;
}

// Ties a simulator command to the one count it should raise. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits only.
struct FaultCase {
    const char* name;
    const char* command;
    std::function<std::uint64_t(const LinkCounts&)> kind; // the count the fault raises
};

const FaultCase kFaults[] = {
    {"Checksum", "fault checksum on", [](const LinkCounts& c) { return c.checksumErrors; }},
    {"Silent", "fault silent on", [](const LinkCounts& c) { return c.timeouts; }},
    {"Exception4", "fault exception 4",
     [](const LinkCounts& c) {
         // Looked up with find because the map has no entry until the first such exception
         // arrives; a missing entry means none so far.
         const auto at = c.exceptions.find(4);
         return at == c.exceptions.end() ? std::uint64_t(0) : at->second;
     }},
    {"WrongUnit", "fault unit on", [](const LinkCounts& c) { return c.wrongUnit; }},
};

using Param = std::tuple<Link, std::size_t>;

// The second parameter is an index into kFaults.
class FaultCounts : public ::testing::TestWithParam<Param> {};

TEST_P(FaultCounts, TheFaultRaisesItsOwnCountOnlyAndTheKindsAddUpToTheRequests) {
    const auto [link, faultIndex] = GetParam();
    const FaultCase& fault = kFaults[faultIndex];
    vxtest::SimOptions options;
    options.link = link;
    SessionRig rig(options);
    rig.settings.modbus_timeout = 30;
    ASSERT_TRUE(rig.session->connect());
    const CLinkStats& stats = rig.session->linkStats();
    // Good traffic comes first, so that the fault's count can be seen at 0 on a working link and
    // the final totals hold answered requests as well.
    ASSERT_TRUE(vxtest::waitUntil([&] { return stats.report().sinceConnect.answered >= 20; }));
    EXPECT_EQ(fault.kind(stats.report().sinceConnect), 0u);

    ASSERT_EQ(rig.sim().command(fault.command), "ok");
    // Requests under way when the fault came may still end either way: counted from its third one on.
    ASSERT_TRUE(vxtest::waitUntil([&] { return fault.kind(stats.report().sinceConnect) >= 3; }));
    const LinkCounts before = stats.report().sinceConnect;
    // Measures a stretch that lies wholly within the fault. If before shows 3, the wait ends at 11
    // or later, and the growth must then be all of the fault's kind: 8 of 8 requests. One good
    // answer in between would make it 8 of 9 and fail.
    ASSERT_TRUE(
        vxtest::waitUntil([&] { return fault.kind(stats.report().sinceConnect) >= fault.kind(before) + 8; }));
    const LinkCounts after = stats.report().sinceConnect;
    const LinkCounts d = growth(before, after);
    EXPECT_EQ(fault.kind(d), d.requests)
        << "answered " << d.answered << ", time-outs " << d.timeouts << ", checksum " << d.checksumErrors
        << ", wrong unit " << d.wrongUnit << ", other " << d.otherErrors();
    EXPECT_EQ(d.answered, 0u);

    rig.session->disconnect();
    // Taken after the disconnect, when the counts stand still and no request is half done.
    const LinkCounts total = stats.report().sinceConnect;
    EXPECT_EQ(total.requests, kindTotal(total));
    EXPECT_GT(total.answered, 0u);
    const auto failures = stats.report().recentFailures;
    ASSERT_FALSE(failures.empty());
    EXPECT_GT(failures.back().count, 0u);
}

// Pairs every link with every fault except checksum over TCP: four cases each for RTU and ASCII
// and three for TCP, 11 in all.
std::vector<Param> faultCases() {
    std::vector<Param> cases;
    for (const Link link : {Link::SerialRtu, Link::SerialAscii, Link::Tcp})
        for (std::size_t f = 0; f < std::size(kFaults); ++f)
            if (link != Link::Tcp || std::string(kFaults[f].name) != "Checksum") // TCP carries no checksum
                cases.emplace_back(link, f);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, FaultCounts, ::testing::ValuesIn(faultCases()), [](const auto& info) {
    // Gives names such as RtuSilent or TcpWrongUnit.
    return linkName(std::get<0>(info.param)) + kFaults[std::get<1>(info.param)].name;
});

// The simulator arguments go with the link because the delay is asked for differently:
// --turnaround on the serial links, --late on TCP.
struct SlowCase {
    Link link;
    std::vector<std::string> simArgs;
};

class ResponseTime : public ::testing::TestWithParam<SlowCase> {};

TEST_P(ResponseTime, GoodExchangesTakeAtLeastTheDevicesDelay) {
    // Has to match the 40 passed to the simulator in the cases below; the two are not connected in
    // code.
    constexpr double kDelayMs = 40;
    vxtest::SimOptions options;
    options.link = GetParam().link;
    options.extraArgs = GetParam().simArgs;
    SessionRig rig(options);
    // Ten times the delay, so that a late answer still counts as answered and the check for no
    // time-outs holds.
    rig.settings.modbus_timeout = 400;
    ASSERT_TRUE(rig.session->connect());
    const CLinkStats& stats = rig.session->linkStats();
    ASSERT_TRUE(vxtest::waitUntil([&] { return stats.report().sinceConnect.answered >= 10; }));
    rig.session->disconnect();

    const LinkCounts c = stats.report().sinceConnect;
    // The response times are optional, so they are checked before the lines below dereference
    // them.
    ASSERT_TRUE(c.response);
    // The histogram's step is within 7 %; nothing here bounds how slow a busy machine may be.
    EXPECT_GE(c.response->medianMs, kDelayMs * 0.93);
    EXPECT_GE(c.response->p99Ms, c.response->medianMs);
    EXPECT_GE(c.response->maxMs, kDelayMs);
    EXPECT_EQ(c.timeouts, 0u);
}

INSTANTIATE_TEST_SUITE_P(Links, ResponseTime,
                         ::testing::Values(SlowCase{Link::SerialRtu, {"--turnaround", "40"}},
                                           SlowCase{Link::SerialAscii, {"--turnaround", "40"}},
                                           SlowCase{Link::Tcp, {"--late", "40"}}),
                         [](const auto& info) { return linkName(info.param.link); });

TEST(LinkCounter, StartsAgainAtEachConnect) {
    SessionRig rig;
    ASSERT_TRUE(rig.session->connect());
    const CLinkStats& stats = rig.session->linkStats();
    // Far more than the second connect can make, so a counter that simply ran on would show over
    // 200 instead of 5.
    ASSERT_TRUE(vxtest::waitUntil([&] { return stats.report().sinceConnect.answered >= 200; }));
    rig.session->disconnect();
    const std::uint64_t first = stats.report().sinceConnect.requests;
    // Still readable after the disconnect, and nothing more is counted.
    EXPECT_EQ(stats.report().sinceConnect.requests, first);

    ASSERT_EQ(rig.sim().command("fault silent on"), "ok");
    rig.settings.modbus_timeout = 10;
    // One attempt per pass makes the expected number exact: 5 passes of 1 attempt are 5 requests,
    // and the silent device lets every one of them time out.
    rig.settings.modbus_responce = 1;
    EXPECT_FALSE(rig.session->connect()); // five identification passes of one attempt
    // The reference taken after the first connect still serves, since the session keeps the same
    // counter object and starts it again.
    const LinkCounts second = stats.report().sinceConnect;
    EXPECT_EQ(second.requests, 5u);
    EXPECT_EQ(second.timeouts, 5u);
}

} // namespace
