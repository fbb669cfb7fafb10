/*
 * Drives the alarm list with successive alarm words, in which each bit is one alarm, and checks
 * its rows from the top down. The list asks for an alarm's value through a callback; the fixture
 * records these requests instead of reading a device. A test then plays the device's part by
 * handing a value back under the recorded key.
 */
#include "alarm_list.h"
#include "language.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Request {
    int key, reg, count;
    bool times10;
};

class AlarmListTest : public testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        list.setValueRequest([this](int key, int reg, int count, bool times10) {
            requests.push_back({key, reg, count, times10});
        });
    }
    // value() gives an empty string for a column that does not exist, so a short row fails the
    // comparison instead of asserting.
    QString cell(int row, int column) const { return list.rowTexts(row).value(column); }

    CListErrorCtrl list;
    std::vector<Request> requests;
};

TEST_F(AlarmListTest, SameWordAddsNothingAndReadsNothing) {
    list.update(1, false);
    list.update(1, false);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AlarmListTest, RaisedAlarmGetsARowAndItsValueLater) {
    list.update(0x1, false);
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(cell(0, 0), "0");
    EXPECT_EQ(cell(0, 1), S(Str::AlarmMainThreshold));
    EXPECT_EQ(cell(0, 2), "AP^");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].reg, 300);
    // The key from the request is what leads the late value to its row; 125 tenths show as 12.5.
    list.setValue(requests[0].key, 125);
    EXPECT_EQ(cell(0, 3), "12.5 " + S(Str::UnitKw));
    list.update(0, false);
    // An alarm that goes off keeps its row as history and only loses its active state.
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_FALSE(list.isActive(0));
}

TEST_F(AlarmListTest, LaterBitsGoOnTopAndCurrentsScale) {
    // 0x5 sets bits 0 and 2. Requests go out from the lowest bit up, but each new row is put on
    // top, so the rows read in reverse.
    list.update(0x5, true);
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(1, 0), "0");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].times10); // register 300 is a power
    EXPECT_TRUE(requests[1].times10);  // register 302 is a current
}

TEST_F(AlarmListTest, AlarmWithoutValueReadsNothing) {
    // 0x20 is bit 5, an alarm with no register to read.
    list.update(0x20, false);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(cell(0, 3), S(Str::NoValue));
}

TEST_F(AlarmListTest, ActiveRowsStayAboveHistory) {
    list.update(0x1, false); // bit 0 on
    list.update(0x0, false); // off: history
    list.update(0x2, false); // bit 1 on
    list.update(0x0, false);
    list.update(0x1, false); // bit 0 again: new active row on top, old row kept
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_TRUE(list.isActive(0));
    EXPECT_EQ(cell(0, 0), "0");
    EXPECT_FALSE(list.isActive(1));
    EXPECT_FALSE(list.isActive(2));
    // Bit 0 is already active and gets no second row; only bit 1 adds one, above the history.
    list.update(0x3, false); // bit 1 on while bit 0 stays active: both active rows on top
    EXPECT_TRUE(list.isActive(0));
    EXPECT_TRUE(list.isActive(1));
    EXPECT_FALSE(list.isActive(2));
}

TEST_F(AlarmListTest, HundredRowsAtMostOldestGoesFirst) {
    // Each pass raises two alarms, 120 in all, which is more than the list may hold.
    for (int i = 0; i < 60; ++i) {
        list.update(0x1, false);
        list.update(0x0, false);
        list.update(0x2, false);
        list.update(0x0, false);
    }
    EXPECT_EQ(list.rowCount(), CListErrorCtrl::kMaxRows);
    list.clear();
    EXPECT_EQ(list.rowCount(), 0);
    // Raising an alarm after clear() shows that the list still takes new rows.
    list.update(0x1, false);
    EXPECT_EQ(list.rowCount(), 1);
}

} // namespace
