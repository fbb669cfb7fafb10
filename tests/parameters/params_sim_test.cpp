// The read and write walks against the simulator: values read, only marked items written, refused
// registers put to the question, out-of-range values never sent.
#include "core/language.h"
#include "core/settings.h"
#include "parameters/model/param_transfer.h"
#include "sim_process.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

// The relay through vxio, noting which registers were sent.
class RecordingDevice final : public ParamDevice {
  public:
    int read(int addr, int& value) override { return m_relay.read(addr, value); }
    int write(int addr, int value) override {
        written.push_back(addr);
        return m_relay.write(addr, value);
    }
    std::vector<int> written;

  private:
    VxioParamDevice m_relay;
};

class ParamsSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        CSettings::instance().modbus_adr = 1;
        CSettings::instance().modbus_responce = 2;
        DLL_SetIOTimeout(1000);
        sim = std::make_unique<vxtest::SimProcess>();
        ASSERT_EQ(TCP_Open(u"127.0.0.1", unsigned(sim->tcpPort())), 0);
    }
    void TearDown() override { TCP_Close(); }

    // Reads everything so that the set mirrors the simulator; no question expected.
    void readAll() {
        WalkCallbacks cb;
        cb.ask = [](const QString& text) -> ItemAnswer {
            ADD_FAILURE() << text.toStdString();
            return ItemAnswer::Cancel;
        };
        ASSERT_EQ(readAllFromDevice(set, device, cb), WalkEnd::Completed);
    }
    ParamItem& at(int addr) { return *findParam(set, addr); }

    std::unique_ptr<vxtest::SimProcess> sim;
    const bool english = CLanguage::set(CLanguage::kEnglish); // names are taken when the set is built
    ParamSet set = buildParamSet(17); // rEL built as 17 although the simulator reports 14
    RecordingDevice device;
};

TEST_F(ParamsSimTest, ReadWalkTakesEveryValueAndClearsMarks) {
    sim->set(151, 250);
    sim->set(168, 6000);
    sim->set(167, 0x012C); // bytes 0x01 0x2C: 30.0 for a one-decimal item
    at(152).setChanged(true);
    int updates = 0;
    WalkCallbacks cb;
    cb.itemUpdated = [&](std::size_t, std::size_t, const ParamItem&) { ++updates; };
    ASSERT_EQ(readAllFromDevice(set, device, cb), WalkEnd::Completed);
    EXPECT_EQ(updates, 55);
    EXPECT_EQ(at(151).intValue(), 250);
    EXPECT_FLOAT_EQ(at(168).floatValue(), 600.0f);
    EXPECT_FLOAT_EQ(at(167).floatValue(), 30.0f);
    EXPECT_EQ(at(200).intValue(), 14);
    EXPECT_EQ(at(193).intValue(), sim->get(193)); // read-only items are read too
    EXPECT_FALSE(anyChanged(set));
}

TEST_F(ParamsSimTest, WriteWalkSendsOnlyMarkedItems) {
    readAll();
    ASSERT_EQ(at(151).commitText("300"), ParamItem::Commit::Accepted);
    ASSERT_EQ(at(167).commitText("2.5"), ParamItem::Commit::Accepted);
    ASSERT_EQ(at(168).commitText("600"), ParamItem::Commit::Accepted);
    sim->set(152, 77); // changed behind the editor's back: must not be overwritten
    ASSERT_EQ(writeAllToDevice(set, device, true, {}), WalkEnd::Completed);
    EXPECT_EQ(device.written, (std::vector<int>{151, 167, 168}));
    EXPECT_EQ(sim->get(151), 300);
    EXPECT_EQ(sim->get(167), 25);
    EXPECT_EQ(sim->get(168), 6000);
    EXPECT_EQ(sim->get(152), 77);
    EXPECT_FALSE(anyChanged(set));

    device.written.clear();
    ASSERT_EQ(writeAllToDevice(set, device, true, {}), WalkEnd::Completed);
    EXPECT_TRUE(device.written.empty());
}

TEST_F(ParamsSimTest, WriteAllSendsEveryEditableItem) {
    readAll();
    ASSERT_EQ(writeAllToDevice(set, device, false, {}), WalkEnd::Completed);
    EXPECT_EQ(device.written.size(), 51u); // 55 less tbU, PAS, PPP and rEL
    for (int readOnly : {191, 193, 194, 200})
        EXPECT_EQ(std::count(device.written.begin(), device.written.end(), readOnly), 0) << readOnly;
    EXPECT_EQ(device.written.back(), 239);
}

TEST_F(ParamsSimTest, RefusedWritesFollowTheAnswers) {
    readAll();
    at(151).commitText("300");
    at(152).commitText("20");
    at(153).commitText("6");
    ASSERT_EQ(sim->command("fault exception 4"), "ok");
    std::vector<QString> asked;
    WalkCallbacks cb;
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        switch (asked.size()) {
        case 1: // 151 refused: try again, still refused
            return ItemAnswer::TryAgain;
        case 2: // 151 again: go on, it stays marked
            return ItemAnswer::Continue;
        case 3: // 152 refused: the relay takes it on the next try
            sim->command("fault clear");
            return ItemAnswer::TryAgain;
        default:
            return ItemAnswer::Cancel;
        }
    };
    ASSERT_EQ(writeAllToDevice(set, device, true, cb), WalkEnd::Completed);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Error write value 'address:151'\r\n\"tnt : CT Rated Current, A\"");
    EXPECT_EQ(asked[2].left(31), "Error write value 'address:152'");
    EXPECT_TRUE(at(151).isChanged());
    EXPECT_FALSE(at(152).isChanged());
    EXPECT_FALSE(at(153).isChanged());
    EXPECT_EQ(sim->get(152), 20);
    EXPECT_EQ(sim->get(153), 6);
    EXPECT_NE(sim->get(151), 300);

    ASSERT_EQ(sim->command("fault exception 4"), "ok");
    asked.clear();
    at(153).commitText("7");
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        return ItemAnswer::Cancel;
    };
    EXPECT_EQ(writeAllToDevice(set, device, true, cb), WalkEnd::Cancelled);
    EXPECT_EQ(asked.size(), 1u); // Cancel at 151 stops before 153
    EXPECT_TRUE(at(153).isChanged());
}

TEST_F(ParamsSimTest, OutOfRangeValueIsNeverSent) {
    readAll();
    const int before = sim->get(151);
    at(151).setIntValue(900); // as a parameter file may leave it
    at(151).setChanged(true);
    at(167).setFloatValue(9.5f);
    at(167).setChanged(true);
    at(152).commitText("20");
    std::vector<QString> asked;
    WalkCallbacks cb;
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        return asked.size() == 1 ? ItemAnswer::TryAgain : ItemAnswer::Continue;
    };
    ASSERT_EQ(writeAllToDevice(set, device, true, cb), WalkEnd::Completed);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "Error write value 'address:151'\r\n\"tnt : CT Rated Current, A\"\r\n"
                        "Value must be between 20 and 800.");
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_TRUE(asked[2].endsWith("\r\nValue must be between 0.8 and 9.0.")) << asked[2].toStdString();
    EXPECT_EQ(device.written, std::vector<int>{152});
    EXPECT_EQ(sim->get(151), before);
    EXPECT_TRUE(at(151).isChanged());
    EXPECT_TRUE(at(167).isChanged());
}

TEST_F(ParamsSimTest, FailedReadsFollowTheAnswers) {
    readAll();
    at(150).commitText("1"); // the operator's value, not yet written
    at(151).setChanged(true);
    ASSERT_EQ(sim->command("fault exception 2"), "ok");
    std::vector<QString> asked;
    WalkCallbacks cb;
    cb.ask = [&](const QString& text) {
        asked.push_back(text);
        return asked.size() == 1 ? ItemAnswer::Continue : ItemAnswer::Cancel;
    };
    EXPECT_EQ(readAllFromDevice(set, device, cb), WalkEnd::Cancelled);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Error read value 'address:150'\r\n\"tPt : CT in use\"");
    EXPECT_EQ(at(150).intValue(), 1); // Continue keeps the operator's value pending
    EXPECT_TRUE(at(150).isChanged());
    EXPECT_FALSE(at(150).isUnread());
    EXPECT_TRUE(at(151).isChanged()); // Cancel left the operator's values alone
    EXPECT_FALSE(at(151).isUnread());
    for (int addr : {152, 167, 200, 239}) // and the relay's values of the rest are unknown now
        EXPECT_TRUE(at(addr).isUnread()) << addr;
}

// A read that fails leaves the relay's value unknown: no write mode may send what the set holds for it,
// and a value typed for it afterwards is sent exactly.
TEST_F(ParamsSimTest, UnreadItemsAreNeverWrittenUntilAValueIsTyped) {
    sim->set(150, 1);
    sim->set(151, 250);
    ASSERT_EQ(sim->command("fault exception 4"), "ok");
    WalkCallbacks cb;
    cb.ask = [this](const QString&) {
        sim->command("fault clear"); // only register 150 fails
        return ItemAnswer::Continue;
    };
    ASSERT_EQ(readAllFromDevice(set, device, cb), WalkEnd::Completed);
    ASSERT_TRUE(at(150).isUnread());
    EXPECT_FALSE(at(150).isChanged());
    EXPECT_EQ(at(150).intValue(), 0); // the factory value, shown as unread
    EXPECT_EQ(at(151).intValue(), 250);

    for (bool onlyChanged : {true, false}) {
        SCOPED_TRACE(onlyChanged ? "only changed" : "all");
        device.written.clear();
        ASSERT_EQ(writeAllToDevice(set, device, onlyChanged, {}), WalkEnd::Completed);
        EXPECT_EQ(std::count(device.written.begin(), device.written.end(), 150), 0);
        EXPECT_EQ(device.written.size(), onlyChanged ? 0u : 50u);
        EXPECT_EQ(sim->get(150), 1);
        EXPECT_TRUE(at(150).isUnread());
    }
    EXPECT_EQ(sim->get(151), 250);

    ASSERT_EQ(at(150).commitText("0"), ParamItem::Commit::Accepted);
    device.written.clear();
    ASSERT_EQ(writeAllToDevice(set, device, true, {}), WalkEnd::Completed);
    EXPECT_EQ(device.written, std::vector<int>{150});
    EXPECT_EQ(sim->get(150), 0);
    EXPECT_FALSE(at(150).isUnread());
    EXPECT_FALSE(anyChanged(set));
}

TEST_F(ParamsSimTest, NoLinkFailsEveryRequest) {
    TCP_Close();
    int value = 5;
    EXPECT_EQ(ReadParam(151, value), -1);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(WriteParam(151, 100), -1);
}

} // namespace
