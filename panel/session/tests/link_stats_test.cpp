// The link counter on its own, with a clock the test moves: what each result counts as, the last minute
// sliding, response-time figures and the list of the last failures.
#include "session/link_stats.h"

#include "vxio.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Time moves only when a test changes at. The function returned by fn() refers to this object, so
// the clock must outlive the CLinkStats using it; the tests declare it first.
struct FakeClock {
    CLinkStats::Clock::time_point at{};
    std::function<CLinkStats::Clock::time_point()> fn() {
        return [this] { return at; };
    }
};

TEST(LinkOutcome, EachResultCountsAsItsKind) {
    struct Case {
        int result;
        unsigned expectedBytes;
        LinkOutcome outcome;
    };
    // An expected size of 0 means there is no byte count to compare, as for a write, so a result
    // of 1 counts as answered. A result of 0 is Other and not WrongSize, even when 2 bytes were
    // expected.
    const Case cases[] = {
        {4, 4, LinkOutcome::Answered},
        {1, 0, LinkOutcome::Answered},
        {2, 4, LinkOutcome::WrongSize},
        {IO_ERR_TIMEOUT, 4, LinkOutcome::Timeout},
        {IO_ERR_CHECKSUM, 2, LinkOutcome::Checksum},
        {IO_ERR_EXCEPTION, 2, LinkOutcome::Exception},
        {IO_ERR_FRAME, 2, LinkOutcome::WrongUnit},
        {IO_ERR_IO, 2, LinkOutcome::Other},
        {IO_ERR_NOT_OPEN, 0, LinkOutcome::Other},
        {IO_ERR_ECHO, 0, LinkOutcome::Other},
        {0, 2, LinkOutcome::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(linkOutcome(c.result, c.expectedBytes), c.outcome)
            << c.result << " for " << c.expectedBytes;
}

TEST(LinkStats, EveryRequestIsCountedOnceAndTheKindsAddUpToTheRequests) {
    FakeClock clock;
    CLinkStats stats(clock.fn());
    stats.record(false, 100, 2, 4, 0, 5ms);
    stats.record(false, 100, 2, IO_ERR_TIMEOUT, 0, 100ms);
    stats.record(false, 101, 1, IO_ERR_CHECKSUM, 0, 3ms);
    stats.record(false, 102, 1, IO_ERR_EXCEPTION, 4, 3ms);
    stats.record(false, 102, 1, IO_ERR_EXCEPTION, 4, 3ms);
    stats.record(true, 220, 1, IO_ERR_EXCEPTION, 2, 3ms);
    stats.record(false, 103, 1, IO_ERR_FRAME, 0, 3ms);
    stats.record(false, 104, 2, 2, 0, 3ms);
    stats.record(false, 105, 1, IO_ERR_IO, 0, 0ms);
    stats.record(true, 221, 1, 1, 0, 7ms);
    stats.noteReopens(2);
    stats.noteReopens(2); // the same total again adds nothing

    const LinkCounts c = stats.report().sinceConnect;
    EXPECT_EQ(c.requests, 10u);
    EXPECT_EQ(c.answered, 2u);
    EXPECT_EQ(c.timeouts, 1u);
    EXPECT_EQ(c.checksumErrors, 1u);
    // Exceptions are grouped by the device's exception code, reads and writes together: code 4
    // came twice from reads, code 2 once from a write.
    EXPECT_EQ((std::map<unsigned, std::uint64_t>{{2, 1}, {4, 2}}), c.exceptions);
    EXPECT_EQ(c.wrongUnit, 1u);
    EXPECT_EQ(c.wrongSize, 1u);
    EXPECT_EQ((std::map<int, std::uint64_t>{{IO_ERR_IO, 1}}), c.otherByCode);
    // The wrong-size answer is included here beside the I/O error, 1 + 1 = 2. That is why the sum
    // below leaves out wrongSize: 2 + 1 + 1 + 3 + 1 + 2 = 10.
    EXPECT_EQ(c.otherErrors(), 2u);
    EXPECT_EQ(c.reopened, 2u);
    EXPECT_EQ(c.requests, c.answered + c.timeouts + c.checksumErrors + c.exceptionTotal() + c.wrongUnit +
                              c.otherErrors());
    // Only the good exchanges are timed: the 100 ms time-out is not among them.
    ASSERT_TRUE(c.response);
    // The longest good exchange is the 7 ms write, so answered writes are timed as well as reads.
    EXPECT_DOUBLE_EQ(c.response->maxMs, 7.0);
}

TEST(LinkStats, TheLastMinuteForgetsOlderRequestsAndTheTotalKeepsThem) {
    FakeClock clock;
    CLinkStats stats(clock.fn());
    stats.record(false, 100, 1, IO_ERR_TIMEOUT, 0, 100ms);
    clock.at += 30s;
    stats.record(false, 100, 1, 2, 0, 4ms);
    LinkReport r = stats.report();
    EXPECT_EQ(r.lastMinute.requests, 2u);
    // Only 30 s have passed since counting began, so the window is that long and not a full
    // minute.
    EXPECT_DOUBLE_EQ(r.lastMinute.windowSeconds, 30.0);

    clock.at += 45s; // the time-out is now 75 s old, the good read 45 s
    r = stats.report();
    EXPECT_EQ(r.sinceConnect.requests, 2u);
    EXPECT_EQ(r.sinceConnect.timeouts, 1u);
    EXPECT_DOUBLE_EQ(r.sinceConnect.windowSeconds, 75.0);
    EXPECT_EQ(r.lastMinute.requests, 1u);
    EXPECT_EQ(r.lastMinute.timeouts, 0u);
    // The window is capped at 60 s although 75 s have passed.
    EXPECT_DOUBLE_EQ(r.lastMinute.windowSeconds, 60.0);

    clock.at += 2min;
    r = stats.report();
    EXPECT_EQ(r.lastMinute.requests, 0u);
    // Without an answered request in the window there is nothing to time, so the figures are
    // absent instead of zero.
    EXPECT_FALSE(r.lastMinute.response);

    // A restart empties the list of failures along with the totals.
    stats.restart();
    r = stats.report();
    EXPECT_EQ(r.sinceConnect.requests, 0u);
    EXPECT_TRUE(r.recentFailures.empty());
}

TEST(LinkStats, MedianAndP99AreWithinTheHistogramStepAndTheLargestIsExact) {
    FakeClock clock;
    CLinkStats stats(clock.fn());
    // With the outlier below there are 101 samples: the 51st in order is 51 ms, the median, and
    // the 100th is 100 ms, the 99th percentile. The outlier affects only the maximum.
    for (int ms = 1; ms <= 100; ++ms)
        stats.record(false, 100, 1, 2, 0, std::chrono::milliseconds(ms));
    stats.record(false, 100, 1, 2, 0, 1234567us);
    const ResponseTimes t = *stats.report().sinceConnect.response;
    // The histogram gives approximate figures, so a deviation of 7 percent is allowed, here about
    // 3.6 ms.
    EXPECT_NEAR(t.medianMs, 51.0, 51.0 * 0.07);
    EXPECT_NEAR(t.p99Ms, 100.0, 100.0 * 0.07);
    EXPECT_DOUBLE_EQ(t.maxMs, 1234.567);
}

TEST(LinkStats, KeepsTheLastTwentyFailuresOldestFirstWithTheirRequest) {
    FakeClock clock;
    CLinkStats stats(clock.fn());
    for (unsigned reg = 0; reg < 25; ++reg)
        stats.record(false, reg, 2, IO_ERR_TIMEOUT, 0, 100ms);
    stats.record(true, 220, 1, IO_ERR_EXCEPTION, 3, 2ms);
    stats.record(false, 1, 1, 2, 0, 2ms); // good: not listed
    const auto failures = stats.report().recentFailures;
    ASSERT_EQ(failures.size(), CLinkStats::kRecentFailures);
    // There are 26 failures in all, 25 time-outs and one exception. Keeping 20 drops the oldest 6,
    // registers 0 to 5, so the list starts at register 6.
    EXPECT_EQ(failures.front().reg, 6u);
    EXPECT_EQ(failures.front().count, 2u);
    EXPECT_EQ(failures.front().outcome, LinkOutcome::Timeout);
    EXPECT_EQ(failures.front().code, IO_ERR_TIMEOUT);
    EXPECT_TRUE(failures.back().write);
    EXPECT_EQ(failures.back().reg, 220u);
    EXPECT_EQ(failures.back().outcome, LinkOutcome::Exception);
    // For an exception the entry holds the device's exception code, whereas the time-out above
    // keeps the I/O result itself.
    EXPECT_EQ(failures.back().code, 3);
}

TEST(LinkStats, TheCountingRequestsPassResultsOnAndAskForTheExceptionCodeOnlyAfterAnException) {
    CLinkStats stats;
    // Both fake requests return this variable by reference, so changing it later sets what the
    // already wrapped functions return.
    int next = 4;
    int codeAsked = 0;
    DeviceIo io{[&](unsigned, unsigned, unsigned, unsigned char*, unsigned) { return next; },
                [&](unsigned, unsigned, int*) { return next; }};
    const DeviceIo counted = stats.counting(io, [&] {
        ++codeAsked;
        return 2u;
    });
    unsigned char buffer[10];
    EXPECT_EQ(counted.read03(1, 100, 2, buffer, sizeof buffer), 4);
    next = IO_ERR_EXCEPTION;
    int value = 0;
    EXPECT_EQ(counted.write06(1, 220, &value), IO_ERR_EXCEPTION);
    // One call after a good read and a refused write: the good read did not ask for a code.
    EXPECT_EQ(codeAsked, 1);
    const LinkCounts c = stats.report().sinceConnect;
    EXPECT_EQ(c.answered, 1u);
    EXPECT_EQ((std::map<unsigned, std::uint64_t>{{2, 1}}), c.exceptions);
}

} // namespace
