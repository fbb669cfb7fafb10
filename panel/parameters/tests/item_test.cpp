// What an item does with typed text, and the number conversions behind it.
#include "language.h"
#include "param_item.h"
#include "param_numbers.h"

#include <gtest/gtest.h>

#include <climits>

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

TEST_F(ItemTest, WholeTextIsReadUpToTheFirstOtherCharacter) {
    EXPECT_EQ(tnt.commitText("  250 A"), ParamItem::Commit::Accepted);
    EXPECT_EQ(tnt.intValue(), 250);
    ParamItem& tpt = *findParam(set, 150); // range 0-1 takes text without digits as 0
    tpt.setIntValue(1);
    EXPECT_EQ(tpt.commitText("x"), ParamItem::Commit::Accepted);
    EXPECT_EQ(tpt.intValue(), 0);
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
