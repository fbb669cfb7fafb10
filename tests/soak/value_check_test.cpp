// The soak's judgement of the snapshot, on snapshots set by hand: a panel that zeroes values the device
// sent, or never brings them back, must not pass.
#include "value_check.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned kLimit = 3; // modbus_responce
constexpr unsigned kZeroFromDevice = 21;

class ValueCheckTest : public testing::Test {
  protected:
    ValueCheckTest() {
        for (unsigned i = 0; i < kPollCount; ++i)
            expected[i] = 1000 + i;
        expected[kZeroFromDevice] = 0; // the device itself holds 0 here
        check.setExpected(expected);
    }
    void holdDeviceValues() {
        for (unsigned i = 0; i < kPollCount; ++i)
            snapshot.setValue(PollIndex(i), expected[i]);
    }
    // Kinds found over `looks` looks in a row.
    std::vector<WrongKind> look(bool reading, unsigned looks = ValueCheck::kZeroLooks) {
        std::vector<WrongKind> kinds;
        for (unsigned n = 0; n < looks; ++n)
            for (const WrongValue& w : check.look(snapshot, reading, kLimit))
                kinds.push_back(w.kind);
        return kinds;
    }

    std::array<std::uint32_t, kPollCount> expected{};
    CSnapshot snapshot;
    ValueCheck check;
};

TEST_F(ValueCheckTest, ZeroAfterTheDevicesValueIsWrongOnlyWithoutAnExcuse) {
    const struct {
        const char* what;
        unsigned errCount;
        bool reading;
        bool wrong;
    } cases[] = {
        {"zeroed after good reads", 0, true, true},
        {"zeroed after failures below the limit", kLimit - 1, true, true},
        {"failure limit reached", kLimit, true, false},
        {"link lost or not connected", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        holdDeviceValues();
        ASSERT_TRUE(look(true).empty());
        snapshot.setValue(I_A, 0);
        snapshot.errCounts[I_A].store(c.errCount);
        // A single look may fall between the two stores of a good read after the failure limit.
        EXPECT_TRUE(look(c.reading, 1).empty());
        const std::vector<WrongKind> kinds = look(c.reading, 1);
        EXPECT_EQ(kinds, c.wrong ? std::vector{WrongKind::Zeroed} : std::vector<WrongKind>{});
        snapshot.errCounts[I_A].store(0);
    }
    holdDeviceValues();
    EXPECT_TRUE(look(true, 5).empty()); // the device's own 0 (entry 21) is right
}

// A disconnect and connect can run between two looks: the snapshot the connect starts with is empty, and
// entries the first pass has not reached yet hold 0.
TEST_F(ValueCheckTest, AConnectBetweenTwoLooksStartsTheEntriesAfresh) {
    holdDeviceValues();
    ASSERT_TRUE(look(true).empty());
    check.connecting();
    snapshot.clear();
    snapshot.setValue(I_A, expected[I_A]); // the first pass has read the first entry only
    EXPECT_TRUE(look(true).empty());
    EXPECT_EQ(check.notRestored(14).size(), kPollCount - 2); // all but it and the device's own 0
}

TEST_F(ValueCheckTest, AfterAnExcuseTheEntryOwesTheDevicesValueAgain) {
    holdDeviceValues();
    look(true);
    snapshot.setValue(P_dUd, 0);
    snapshot.errCounts[P_dUd].store(kLimit);
    look(true);
    // Reads succeed again, but a slow entry stays 0 until its next read: not wrong, but owed.
    snapshot.errCounts[P_dUd].store(0);
    EXPECT_TRUE(look(true).empty());
    EXPECT_EQ(check.notRestored(14), std::vector<unsigned>{P_dUd});
    snapshot.setValue(P_dUd, expected[P_dUd]);
    look(true, 1);
    EXPECT_TRUE(check.notRestored(14).empty());
    snapshot.setValue(P_dUd, 0); // now a 0 is wrong again
    EXPECT_EQ(look(true), std::vector{WrongKind::Zeroed});

    // The link counted as lost: a 0 the dashboard stored then is owed, not wrong.
    holdDeviceValues();
    look(true);
    snapshot.setValue(U_AB, 0);
    look(false);
    EXPECT_TRUE(look(true).empty());
    EXPECT_EQ(check.notRestored(14), std::vector<unsigned>{U_AB});
}

TEST_F(ValueCheckTest, APanelThatZeroesEveryFourthEntryNeverRestoresThem) {
    std::vector<unsigned> zeroed;
    for (unsigned i = 0; i < kPollCount; ++i) {
        const bool zero = i % 4 == 0 && expected[i] != 0;
        snapshot.setValue(PollIndex(i), zero ? 0 : expected[i]);
        if (zero)
            zeroed.push_back(i);
    }
    look(false);                         // connecting
    EXPECT_TRUE(look(true, 10).empty()); // never held, so only the restoration shows them
    EXPECT_EQ(check.notRestored(14), zeroed);
}

TEST_F(ValueCheckTest, EntriesTheFirmwareDoesNotReadOweNothing) {
    holdDeviceValues();
    for (const PollIndex i : {EA_A, EA_B, EA_C})
        snapshot.setValue(i, 0);
    look(false);
    look(true);
    EXPECT_TRUE(check.notRestored(13).empty());
    EXPECT_EQ(check.notRestored(14), (std::vector<unsigned>{EA_A, EA_B, EA_C}));
}

TEST_F(ValueCheckTest, ValuesTheDeviceDidNotSendForTheEntry) {
    holdDeviceValues();
    snapshot.setValue(U_A, 54321);           // never sent
    snapshot.setValue(U_B, expected[U_C]);   // another one-register answer
    snapshot.setValue(S_SUM, expected[U_C]); // a one-register answer cannot fill a two-register entry
    const std::vector<WrongValue> wrong =
        check.look(snapshot, false, kLimit); // judged even while not reading
    ASSERT_EQ(wrong.size(), 3u);
    EXPECT_EQ(wrong[0].entry, U_A);
    EXPECT_EQ(wrong[0].kind, WrongKind::Foreign);
    EXPECT_EQ(wrong[1].entry, U_B);
    EXPECT_EQ(wrong[1].kind, WrongKind::Misplaced);
    EXPECT_EQ(wrong[2].entry, S_SUM);
    EXPECT_EQ(wrong[2].kind, WrongKind::Foreign);
}

} // namespace
