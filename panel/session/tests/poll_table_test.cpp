/*
 * Checks byte order, current scaling, failed reads and snapshot clearing against literal results.
 * The failure test carries the state itself: the value and counter returned by one call are the
 * arguments of the next. The snapshot test needs no reads, because it fills values and counters
 * directly.
 */
#include "session/poll_table.h"

#include <gtest/gtest.h>

TEST(PollDecode, RegistersArriveHighByteFirstAndTheFirstRegisterIsTheLowWord) {
    const unsigned char one[] = {0x12, 0x34};
    EXPECT_EQ(decodePollValue(1, one), 0x1234u);

    const unsigned char two[] = {0x00, 0x05, 0x00, 0x0C};
    EXPECT_EQ(decodePollValue(2, two), 786437u); // low word 5, high word 12

    const unsigned char wide[] = {0xAB, 0xCD, 0xFF, 0xEE};
    EXPECT_EQ(decodePollValue(2, wide), 0xFFEEABCDu);

    // Only one or two registers decode to a value. Three would need six bytes and this array has
    // four, so the count must be refused before the bytes are read.
    EXPECT_EQ(decodePollValue(0, wide), 0u);
    EXPECT_EQ(decodePollValue(3, wide), 0u);
}

TEST(PollScaling, CurrentsAreMultipliedOnlyBehindATransformerAbove100A) {
    // The rating goes into the high 16 bits and the in-use word into the low 16: ct(1, 150) is
    // 0x00960001.
    const auto ct = [](std::uint32_t inUse, std::uint32_t rated) { return rated << 16 | inUse; };
    struct Case {
        unsigned index;
        std::uint32_t ctCfg;
        std::uint32_t expected;
    };
    // A current of 57 becomes 570 only when the in-use word is 1 and the rating exceeds 100; the
    // ratings 100 and 101 mark that edge. I_ZERO, U_A and S_SUM stay at 57 even then.
    const Case cases[] = {
        {I_A, ct(1, 150), 570},     {I_A, ct(1, 100), 57},    {I_A, ct(1, 101), 570},
        {I_A, ct(0, 150), 57},      {I_A, ct(2, 150), 57},    {I_A, 0, 57},
        {I_ZERO, ct(1, 150), 57},   {I_NEG, ct(1, 150), 570}, {I_MAX_C, ct(1, 150), 570},
        {I_AVG_B, ct(1, 150), 570}, {U_A, ct(1, 150), 57},    {S_SUM, ct(1, 150), 57},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaledValue(c.index, 57, c.ctCfg), c.expected)
            << "entry " << c.index << " CT_CFG " << std::hex << c.ctCfg;
}

TEST(PollFailure, AValueSurvivesTheLimitOfFailuresAndTurnsZeroAtTheNext) {
    // With limit 0 the inner loop does not run and the first failure gives zero; with limit 3 the
    // fourth does.
    for (unsigned limit : {0u, 1u, 3u}) {
        std::uint32_t value = 1234, errors = 0;
        for (unsigned failure = 1; failure <= limit; ++failure) {
            const auto r = afterFailedRead(value, errors, limit);
            value = r.value;
            errors = r.err_count;
            EXPECT_EQ(value, 1234u) << "limit " << limit << " failure " << failure;
        }
        const auto last = afterFailedRead(value, errors, limit);
        EXPECT_EQ(last.value, 0u) << "limit " << limit;
        EXPECT_EQ(last.err_count, limit);
        // Further failures leave the counter at the limit instead of raising it.
        EXPECT_EQ(afterFailedRead(last.value, last.err_count, limit).err_count, limit);
    }
}

TEST(Snapshot, ClearZeroesValuesAndCountersClearValuesKeepsCounters) {
    CSnapshot s;
    s.setValue(I_A, 5);
    s.errCounts[I_A] = 2;
    s.setValue(P_dUd, 7);
    s.clearValues();
    EXPECT_EQ(s.value(I_A), 0u);
    EXPECT_EQ(s.value(P_dUd), 0u);
    EXPECT_EQ(s.errCount(I_A), 2u);
    s.setValue(I_A, 5);
    s.clear();
    EXPECT_EQ(s.value(I_A), 0u);
    EXPECT_EQ(s.errCount(I_A), 0u);
}
