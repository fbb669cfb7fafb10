#include "report/report_content.h"
#include "report/template_fill.h"

#include <gtest/gtest.h>

namespace {

std::string bracketed(std::string_view templ) {
    return fillTemplate(templ, [](std::string_view name) { return "[" + std::string(name) + "]"; });
}

TEST(TemplateFill, PlaceholdersAndOrdinaryPercents) {
    const std::string n50(50, 'N');
    const struct {
        std::string templ;
        std::string expected;
    } cases[] = {
        {"a %%X%% b", "a [X] b"},
        {"50%", "50%"},
        {"%", "%"},
        {"width=\"100%\" %%A%%", "width=\"100%\" [A]"},
        {"%%A%B%%", "[A%B]"},                             // a lone "%" inside belongs to the name
        {"a%%%b%%", "a[%b]"},                             // the first pair opens, the third "%" is name
        {"%%%%", "[]"},                                   // an empty name is still a placeholder
        {"x%%unterminated", "x"},                         // the open placeholder at the end is dropped
        {"%%" + n50 + "%%", "[" + n50 + "]"},             // 50 bytes is still a name
        {"%%" + n50 + "N%%tail%%", "N[tail]"},            // the 51st byte ends it and is written
        {"%%" + n50 + "NN%%", "NN"},                      // ... and the closing pair opens a new placeholder
        {"\xC6\xF3\xF0%%A%%\xED", "\xC6\xF3\xF0[A]\xED"}, // other bytes pass untouched
    };
    for (const auto& c : cases)
        EXPECT_EQ(bracketed(c.templ), c.expected) << c.templ;
}

TEST(TemplateFill, KeywordsMatchByPrefixInOrder) {
    EXPECT_EQ(reportKeyword("CURRENT_DATE"), ReportKeyword::CurrentDate);
    EXPECT_EQ(reportKeyword("CURRENT_DATE_AND_MORE"), ReportKeyword::CurrentDate);
    EXPECT_EQ(reportKeyword("DEVICE_TIMES"), ReportKeyword::DeviceTime);
    EXPECT_EQ(reportKeyword("EVENT_TABLE_DATA"), ReportKeyword::EventTableData);
    EXPECT_EQ(reportKeyword("EVENT_TABLE_DEVICE"), ReportKeyword::EventTableDevice);
    EXPECT_EQ(reportKeyword("CURRENT_DAT"), ReportKeyword::None);
    EXPECT_EQ(reportKeyword("current_date"), ReportKeyword::None);
    EXPECT_EQ(reportKeyword(""), ReportKeyword::None);
}

TEST(TemplateFill, ReportPlaceholders) {
    ReportFacts facts;
    facts.now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    facts.deviceType = 5;
    facts.firmware = 14;
    facts.unitAddress = 17;
    facts.log.minutesOn = 60; // switched on at 06:08:09
    EXPECT_EQ(buildReport("<%%CURRENT_DATE%% %%CURRENT_TIME%%>", facts), "<5.3.2024 07:08:09>");
    EXPECT_EQ(buildReport("%%DEVICE_NAME%%|%%DEVICE_FIRMWARE%%|%%DEVICE_LAN%%", facts),
              "\"VX-742\" : ID_5|14|17");
    EXPECT_EQ(buildReport("%%DEVICE_TIME%%", facts), "06:08:09");
    EXPECT_EQ(buildReport("a%%NO_SUCH_NAME%%b", facts), "ab");
    // No device log and no panel alarms: the tables stay empty.
    EXPECT_EQ(buildReport("%%EVENT_TABLE_DEVICE%%%%EVENT_TABLE_DATA%%", facts), "");
}

} // namespace
