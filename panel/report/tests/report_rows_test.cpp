/*
 * Checks the texts and markup of the report rows against a fixed noon, so that expected times do
 * not depend on the clock, and then the decoding and visiting order of the log slots. Markup is
 * mostly converted back from Windows-1251 before it is searched; one test compares the raw bytes.
 */
#include "core/language.h"
#include "report/cp1251.h"
#include "report/device_log.h"
#include "report/report_rows.h"

#include <gtest/gtest.h>

namespace {

const QDate kToday(2024, 3, 5);
const QDateTime kNoon(kToday, QTime(12, 0, 0));

// Sets the language before each test, so a test that switches to Russian does not affect the next
// one.
class ReportRows : public testing::Test {
  protected:
    void SetUp() override { CLanguage::set(CLanguage::kEnglish); }
};

TEST_F(ReportRows, TimeOfDayAndOtherDays) {
    EXPECT_EQ(dayTimeText(3600 + 2 * 60 + 3, kToday), "01:02:03");
    EXPECT_EQ(dayTimeText(0, kToday), "00:00:00");
    EXPECT_EQ(dayTimeText(86399, kToday), "23:59:59");
    // One second before midnight must already carry yesterday's date.
    EXPECT_EQ(dayTimeText(-1, kToday), "4.3.2024 23:59:59");
    // An exact multiple of a day leaves no rest, so the day count must not be lowered once more:
    // -172800 is two days back, not three.
    EXPECT_EQ(dayTimeText(-2 * 86400, kToday), "3.3.2024 00:00:00");
    EXPECT_EQ(dayTimeText(86400 + 5, kToday), "6.3.2024 00:00:05");
    // Switched on 4294967295 minutes ago: far back, but still a date and no wrapped number.
    EXPECT_EQ(switchOnTimeText(0xFFFFFFFFu, kNoon).right(8), "07:45:00");
    // 43200 - 90 * 60 = 37800 seconds, still today, so no date is shown.
    EXPECT_EQ(switchOnTimeText(90, kNoon), "10:30:00");
}

TEST_F(ReportRows, DeviceLogRowTexts) {
    // Entry minutes count on the same scale as this value: 990 is 10 minutes before noon, and 0 is
    // 16 hours 40 minutes before it, which falls on the previous day.
    const std::uint32_t minutesOn = 1000;
    const struct {
        DeviceLogEntry entry;
        QString name, time, value, code;
    } cases[] = {
        {{0, 125, 990}, S(Str::AlarmMainThreshold), "11:50:00", "12.5 " + S(Str::UnitKw), "0"},
        {{0, 10000, 990}, S(Str::AlarmMainThreshold), "11:50:00", "------", "0"},
        {{6, 230, 1000}, S(Str::AlarmLineVoltageLow), "12:00:00", "230 " + S(Str::UnitVolt), "6"},
        {{2, 7, kDeviceOffMinutes}, S(Str::AlarmOvercurrent), "--:--:--", "0.7 " + S(Str::UnitAmpere), "2"},
        {{35, 7, 999}, "err35", "11:59:00", "err", "35"},
        {{0, 1, 0},
         S(Str::AlarmMainThreshold),
         "4.3.2024 19:20:00",
         "0.1 " + S(Str::UnitKw),
         "0"}, // 1000 minutes ago
    };
    for (const auto& c : cases) {
        const auto row = deviceLogRow(c.entry, minutesOn, kNoon);
        // Ends the test when there is no row, because the lines below dereference it.
        ASSERT_TRUE(row) << c.entry.code;
        EXPECT_EQ(row->name, c.name);
        EXPECT_EQ(row->time, c.time);
        EXPECT_EQ(row->value, c.value);
        EXPECT_EQ(row->code, c.code);
    }
    EXPECT_FALSE(deviceLogRow({kEmptySlotCode, 0, 0}, minutesOn, kNoon));
}

TEST_F(ReportRows, EmptySlotsTakeNoRowNumber) {
    DeviceLog log;
    log.minutesOn = 10;
    // Covers both ways a slot can give no row: an entry with code 40, and no entry at all. The two
    // remaining entries must be numbered 1 and 2 although they sit in the second and last slots.
    log.entries = {DeviceLogEntry{40, 0, 0}, DeviceLogEntry{0, 125, 5}, std::nullopt,
                   DeviceLogEntry{40, 0, 0}, DeviceLogEntry{35, 1, 5}};
    const QString html = fromCp1251(deviceRowsHtml(log, kNoon));
    EXPECT_EQ(html.count("<tr"), 2);
    EXPECT_TRUE(
        html.contains("<td align=\"center\">1</td>\r\n<td></td>\r\n<td>" + S(Str::AlarmMainThreshold)));
    EXPECT_TRUE(html.contains("<td align=\"center\">2</td>\r\n<td></td>\r\n<td>err35</td>"));
}

TEST_F(ReportRows, RowMarkupIsWindows1251) {
    CLanguage::set(CLanguage::kRussian);
    // The value "<5>" shows that cell texts are escaped, and the Russian name that they are
    // converted.
    const std::string row = reportRowHtml(3, {S(Str::AlarmMainThreshold), "10:00:00", "<5>", "0"});
    const std::string expected =
        "\r\n<tr style=\"background-color: #8080FF\">\r\n<td align=\"center\">3</td>\r\n<td></td>\r\n<td>" +
        toCp1251(S(Str::AlarmMainThreshold)) +
        "</td>\r\n<td></td>\r\n<td align=\"center\">10:00:00</td>\r\n<td></td>\r\n<td "
        "align=\"center\">&lt;5&gt;"
        "</td>\r\n<td></td>\r\n<td align=\"center\">0</td>\r\n</tr>";
    EXPECT_EQ(row, expected);
    EXPECT_EQ(toCp1251(QString::fromUtf8("Жп")), "\xC6\xEF");
    EXPECT_EQ(fromCp1251("\xC6\xEF"), QString::fromUtf8("Жп"));
    EXPECT_EQ(toCp1251(QString::fromUtf8("a中b")), "a?b"); // no such character in Windows-1251
}

TEST_F(ReportRows, PanelRowsTakeNameTimeValueAndBit) {
    // The third column holds "Ai^", which must not appear between the neighbouring cells matched
    // below; the bit from the first column comes last.
    const QString html = fromCp1251(
        panelRowsHtml({{"2", S(Str::AlarmOvercurrent), "Ai^", "3.0 " + S(Str::UnitAmpere), "10:11:12"}}));
    EXPECT_TRUE(html.contains("<td align=\"center\">1</td>\r\n<td></td>\r\n<td>" + S(Str::AlarmOvercurrent) +
                              "</td>\r\n<td></td>\r\n<td align=\"center\">10:11:12</td>\r\n<td></td>\r\n"
                              "<td align=\"center\">3.0 " +
                              S(Str::UnitAmpere) + "</td>\r\n<td></td>\r\n<td align=\"center\">2</td>"));
}

TEST(DeviceLogDecoding, SlotsAndOrder) {
    // Big-endian registers: 0x0023 is 35, 0x2710 is 10000, and 0x004C with 0x4B40 joins to
    // 0x004C4B40. Swapped words would not give the expected minutes.
    const unsigned char slot[8] = {0x00, 0x23, 0x27, 0x10, 0x00, 0x4C, 0x4B, 0x40};
    const DeviceLogEntry entry = decodeLogSlot(slot);
    EXPECT_EQ(entry.code, 35u);
    EXPECT_EQ(entry.value, 10000u);
    EXPECT_EQ(entry.minutes, kDeviceOffMinutes); // first register is the high word
    // The visit starts after the given slot, wraps past 4 and ends with the given slot. For 9,
    // which is no slot index, the expected order is the plain 0 to 4.
    EXPECT_EQ(slotVisitOrder(1), (std::array<unsigned, 5>{2, 3, 4, 0, 1}));
    EXPECT_EQ(slotVisitOrder(4), (std::array<unsigned, 5>{0, 1, 2, 3, 4}));
    EXPECT_EQ(slotVisitOrder(9), (std::array<unsigned, 5>{0, 1, 2, 3, 4}));
}

} // namespace
