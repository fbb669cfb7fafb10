// What an item does with typed text, and the number conversions behind it.
#include "core/language.h"
#include "parameters/model/param_item.h"
#include "parameters/model/param_numbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

namespace {

class ItemTest : public ::testing::Test {
  protected:
    void SetUp() override { CLanguage::set(CLanguage::kEnglish); }
    const bool english = CLanguage::set(CLanguage::kEnglish); // names are taken when the set is built
    ParamSet set = buildParamSet(14);
    ParamItem& tnt = *findParam(set, 151);
    ParamItem& iS = *findParam(set, 167);
    ParamItem& it = *findParam(set, 168);
};

TEST_F(ItemTest, WholeItemRefusesOutOfRangeTextAndKeepsValue) {
    EXPECT_EQ(tnt.commitText("801"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(tnt.rangeMessage(), "Value must be between 20 and 800.");
    EXPECT_EQ(tnt.intValue(), 100);
    EXPECT_FALSE(tnt.isChanged());

    EXPECT_EQ(tnt.commitText("19"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(tnt.commitText("abc"), ParamItem::Commit::OutOfRange); // no digits: 0
    EXPECT_EQ(tnt.commitText("99999999999999999999"), ParamItem::Commit::OutOfRange);

    EXPECT_EQ(tnt.commitText("800"), ParamItem::Commit::Accepted);
    EXPECT_EQ(tnt.intValue(), 800);
    EXPECT_TRUE(tnt.isChanged());
}

TEST_F(ItemTest, TextDifferentFromTheShownOneMarksEvenWithTheSameValue) {
    EXPECT_EQ(tnt.commitText("100"), ParamItem::Commit::Unchanged);
    EXPECT_FALSE(tnt.isChanged());
    EXPECT_EQ(tnt.commitText("0100"), ParamItem::Commit::Accepted);
    EXPECT_EQ(tnt.intValue(), 100);
    EXPECT_TRUE(tnt.isChanged());

    EXPECT_EQ(iS.commitText("2.0"), ParamItem::Commit::Unchanged);
    EXPECT_EQ(iS.commitText("2"), ParamItem::Commit::Accepted);
    EXPECT_TRUE(iS.isChanged());
    EXPECT_EQ(iS.formattedValue(), "2.0");
}

// What the operator may type, per item kind: the register value taken, or a refusal with the range
// message; what the row then shows is the register value a write sends.
TEST_F(ItemTest, TypedTextTable) {
    struct Case {
        int addr;
        const char* text;
        int reg; // -1: refused
        const char* shown;
    };
    const Case cases[] = {
        // whole number (tnt 20-800)
        {151, "250", 250, "250"},
        {151, "  250 ", 250, "250"},
        {151, "+250", 250, "250"},
        {151, "250,0", -1, nullptr}, // a fraction in a whole number
        {151, "250.5", -1, nullptr},
        {151, "800.4", -1, nullptr}, // rounds into the range, but no whole number
        {151, "800,0", -1, nullptr},
        {151, "250 A", -1, nullptr}, // trailing text
        {151, "0x10", -1, nullptr},  // hex
        {151, "2e2", -1, nullptr},   // exponent
        {151, "-250", -1, nullptr},  // negative
        {151, "", -1, nullptr},
        {151, "abc", -1, nullptr},
        {150, "x", -1, nullptr}, // no number, although 0 lies in tPt's range
        {150, "-0", 0, "0"},
        // one decimal (i^S 0.8-9.0)
        {167, "3,5", 35, "3.5"}, // the Russian decimal mark
        {167, "3.5", 35, "3.5"},
        {167, "7", 70, "7.0"},
        {167, ",9", 9, "0.9"},
        {167, "8,96", 90, "9.0"}, // more decimals, within the range as typed: rounded once, half up
        {167, "8.94", 89, "8.9"},
        {167, "1.25", 13, "1.3"},
        {167, "9.000", 90, "9.0"},
        {167, "0,80", 8, "0.8"},
        {167, "9.04", -1, nullptr}, // beyond the range as typed, although it rounds to 9.0
        {167, "9.0001", -1, nullptr},
        {167, "0.75", -1, nullptr}, // below it, although it rounds to 0.8
        {167, "0.79999", -1, nullptr},
        {167, "9.05", -1, nullptr},
        {167, "0.74", -1, nullptr},
        {167, "12,7", -1, nullptr},
        {167, "3,5 s", -1, nullptr},
        {167, "0x10", -1, nullptr},
        {167, "1e1", -1, nullptr},
        {167, "3.5.1", -1, nullptr},
        {167, "3,5,", -1, nullptr},
        {167, "-3,5", -1, nullptr},
        {167, "nan", -1, nullptr},
        {167, "inf", -1, nullptr},
        {167, ",", -1, nullptr},
        // one decimal, widest range (i^t 0.3-600.0)
        {168, "600,0", 6000, "600.0"},
        {168, "599,96", 6000, "600.0"},
        {168, "600,04", -1, nullptr},
        {168, "600,05", -1, nullptr},
        {168, "0,3", 3, "0.3"},
        {168, "0,25", -1, nullptr},
        // one decimal (i_S 0.3-5.0)
        {170, "0.25", -1, nullptr},
        {170, "0,29", -1, nullptr},
        {170, "0.3", 3, "0.3"},
        {170, "5.0", 50, "5.0"},
        {170, "5.01", -1, nullptr},
        {170, "-0.3", -1, nullptr},
        {168, "99999999999999999999", -1, nullptr},
    };
    for (const Case& c : cases) {
        ParamSet fresh = buildParamSet(14);
        ParamItem& item = *findParam(fresh, c.addr);
        const int before = item.registerValue();
        const ParamItem::Commit result = item.commitText(QString::fromUtf8(c.text));
        if (c.reg < 0) {
            EXPECT_EQ(result, ParamItem::Commit::OutOfRange) << c.addr << " '" << c.text << "'";
            EXPECT_EQ(item.registerValue(), before) << c.text;
            EXPECT_FALSE(item.isChanged()) << c.text;
            continue;
        }
        EXPECT_EQ(result, ParamItem::Commit::Accepted) << c.addr << " '" << c.text << "'";
        EXPECT_EQ(item.registerValue(), c.reg) << c.text;
        EXPECT_EQ(item.formattedValue(), QString::fromUtf8(c.shown)) << c.text;
        EXPECT_TRUE(item.isChanged()) << c.text;
    }
}

// Whatever value a one-decimal item holds, the row shows the register value a write sends.
TEST_F(ItemTest, ShownValueIsTheValueWritten) {
    for (float x : {8.96f, 8.95f, 1.25f, 1.296f, 0.349f, 599.99f, 2.0f}) {
        iS.setFloatValue(x);
        const int reg = iS.registerValue();
        EXPECT_EQ(iS.formattedValue(), QString::asprintf("%d.%d", reg / 10, reg % 10)) << x;
    }
}

// An item whose read failed holds a value nobody chose: only a value somebody gives ends that.
TEST_F(ItemTest, UnreadEndsOnlyWithAValueSomebodyGave) {
    struct Case {
        const char* event;
        std::function<void(ParamItem&)> apply;
        bool unread;
        bool changed;
        int reg;
    };
    const Case cases[] = {
        {"nothing typed", [](ParamItem& i) { EXPECT_EQ(i.commitText(""), ParamItem::Commit::Unchanged); },
         true, false, 100},
        {"out of range", [](ParamItem& i) { EXPECT_EQ(i.commitText("801"), ParamItem::Commit::OutOfRange); },
         true, false, 100},
        {"another failed read", [](ParamItem& i) { i.deviceValueLost(); }, true, false, 100},
        // The value shown before, typed: the operator chose it, so it is no longer unread.
        {"typed", [](ParamItem& i) { EXPECT_EQ(i.commitText("100"), ParamItem::Commit::Accepted); }, false,
         true, 100},
        // Equal to the value held, but nobody knows whether the relay holds it.
        {"loaded", [](ParamItem& i) { i.takeFileValue(100); }, false, true, 100},
        {"factory reset", [](ParamItem& i) { i.resetToFactory(); }, false, false, 100},
        {"read", [](ParamItem& i) { i.takeDeviceValue(250); }, false, false, 250},
    };
    for (const Case& c : cases) {
        ParamSet fresh = buildParamSet(14);
        ParamItem& item = *findParam(fresh, 151);
        item.deviceValueLost();
        ASSERT_TRUE(item.isUnread());
        EXPECT_EQ(item.shownValue(), "not read");
        EXPECT_EQ(item.editText(), "");
        c.apply(item);
        EXPECT_EQ(item.isUnread(), c.unread) << c.event;
        EXPECT_EQ(item.isChanged(), c.changed) << c.event;
        EXPECT_EQ(item.registerValue(), c.reg) << c.event;
        EXPECT_EQ(item.shownValue(), c.unread ? QString("not read") : item.formattedValue()) << c.event;
    }

    // A value the operator gave stays pending when a read fails: it is theirs, not unknown.
    tnt.commitText("300");
    tnt.deviceValueLost();
    EXPECT_FALSE(tnt.isUnread());
    EXPECT_TRUE(tnt.isChanged());
    EXPECT_EQ(tnt.intValue(), 300);
}

TEST_F(ItemTest, OneDecimalItemChecksDisplayBounds) {
    EXPECT_EQ(iS.commitText("9.05"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(iS.rangeMessage(), "Value must be between 0.8 and 9.0.");
    EXPECT_FLOAT_EQ(iS.floatValue(), 2.0f);
    EXPECT_EQ(iS.commitText("nan"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(iS.commitText("inf"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(iS.commitText("0.8"), ParamItem::Commit::Accepted);
    EXPECT_EQ(iS.registerValue(), 8);

    EXPECT_EQ(it.commitText("600.0"), ParamItem::Commit::Accepted);
    EXPECT_EQ(it.registerValue(), 6000);
    EXPECT_EQ(it.commitText("0.3"), ParamItem::Commit::Accepted);
    EXPECT_EQ(it.registerValue(), 3);
    EXPECT_EQ(it.commitText("600.1"), ParamItem::Commit::OutOfRange);
    EXPECT_EQ(findParam(set, 170)->rangeMessage(), "Value must be between 0.3 and 5.0.");
}

TEST(NumbersTest, DecimalConversionTable) {
    struct Case {
        float x;
        int reg;
    };
    for (Case c : {Case{2.0f, 20}, Case{600.0f, 6000}, Case{0.3f, 3}, Case{1.25f, 12}, Case{1.296f, 13},
                   Case{0.8f, 8}, Case{9.0f, 90}, Case{0.0f, 0}, Case{-2.5f, -25}}) {
        EXPECT_EQ(tenthsFromValue(c.x), c.reg) << c.x;
    }
    // Every value with one decimal in the widest range maps to x * 10 exactly.
    for (int reg = 0; reg <= 6000; ++reg)
        ASSERT_EQ(tenthsFromValue(float(reg) / 10.0f), reg) << reg;
    EXPECT_EQ(tenthsFromValue(3.0e38f), INT_MAX);
}

TEST(NumbersTest, TypedValueParsing) {
    struct Case {
        const char* text;
        int decimals;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"12", 0, 12},
        {" 12\t", 0, 12},
        {"-12", 0, -12},
        {"12.", 0, std::nullopt},
        {"1.5", 0, std::nullopt},
        {"12", 1, 120},
        {"1.", 1, 10},
        {".5", 1, 5},
        {"1,05", 1, 11},
        {"1,049", 1, 10},
        {"-1,05", 1, -11},
        {"1 ,5", 1, std::nullopt},
        {"+", 0, std::nullopt},
        {"- 1", 0, std::nullopt},
        {"1\xC2\xA0", 0, std::nullopt}, // no-break space
        {"\xD9\xA1", 0, std::nullopt},  // a digit of another script
        {"99999999999999999999", 0, 1'000'000'000},
    };
    for (const Case& c : cases) {
        const std::optional<TypedNumber> number = parseTypedNumber(QString::fromUtf8(c.text), c.decimals);
        EXPECT_EQ(number ? std::optional<int>(number->rounded()) : std::nullopt, c.value) << c.text;
    }
}

// The range test of a typed number takes every digit typed, whatever the rounding makes of them.
TEST(NumbersTest, TypedNumberWithinBounds) {
    struct Case {
        const char* text;
        int decimals;
        int min, max;
        bool within;
        int rounded;
    };
    const Case cases[] = {
        {"9,0", 1, 8, 90, true, 90},     {"9,00000", 1, 8, 90, true, 90}, {"9,00001", 1, 8, 90, false, 90},
        {"8,96", 1, 8, 90, true, 90},    {"0,8", 1, 8, 90, true, 8},      {"0,79", 1, 8, 90, false, 8},
        {"-0,0", 1, 0, 10, true, 0},     {"-0,01", 1, 0, 10, false, 0},   {"-0,05", 1, -1, 10, true, -1},
        {"-0,15", 1, -1, 10, false, -2}, {"-3", 0, -3, 3, true, -3},      {"-4", 0, -3, 3, false, -4},
        {"800", 0, 20, 800, true, 800},
    };
    for (const Case& c : cases) {
        const std::optional<TypedNumber> number = parseTypedNumber(QString::fromLatin1(c.text), c.decimals);
        ASSERT_TRUE(number.has_value()) << c.text;
        EXPECT_EQ(number->within(c.min, c.max), c.within) << c.text;
        EXPECT_EQ(number->rounded(), c.rounded) << c.text;
    }
}

TEST(NumbersTest, LeadingIntegerParsing) {
    struct Case {
        const char* text;
        int value;
    };
    for (Case c : {Case{"151", 151}, Case{"  -7", -7}, Case{"+12x", 12}, Case{"", 0}, Case{"x1", 0},
                   Case{"65536", 65536}, Case{"99999999999999", INT_MAX}, Case{"-99999999999999", INT_MIN},
                   Case{"3.9", 3}}) {
        EXPECT_EQ(parseLeadingInt(QString::fromLatin1(c.text)), c.value) << c.text;
    }
}

} // namespace
