#include "widget_test_util.h"
#include "widgets/xprogressctrl.h"

#include <QScreen>
#include <gtest/gtest.h>

namespace {
const QColor kGreen(0, 146, 63);
const QColor kAmber(247, 203, 0);
const QColor kRed(255, 0, 0);

// A bar one pixel wide per unit, so that x(v) = v for a range starting at 0.
struct BarFixture : ::testing::Test {
    CXProgressCtrl bar;
    QColor background;
    BarFixture() {
        bar.resize(600, 11);
        background = bar.palette().color(QPalette::Button);
    }
    QColor middle(int x) { return pixel(renderWidget(bar), x, bar.height() / 2); }
    // What the screen shows once pending paints are done: the picture the bar last painted, which a
    // change without a repaint leaves behind (rendering afresh would hide that).
    QImage onScreen() {
        settle();
        return bar.screen()->grabWindow(bar.winId()).toImage();
    }
};
} // namespace

TEST_F(BarFixture, UpperLimitSplitsTheBarAndIsMarkedRed) {
    bar.setRange(0, 600);
    bar.setLimits(0, 500);
    bar.setPos(550);
    const QImage image = renderWidget(bar);
    const int mid = bar.height() / 2;
    EXPECT_EQ(pixel(image, 0, mid), kGreen);
    EXPECT_EQ(pixel(image, 499, mid), kGreen);
    EXPECT_EQ(pixel(image, 500, mid), kRed);
    EXPECT_EQ(pixel(image, 500, 0), kRed); // the mark spans the full height
    EXPECT_EQ(pixel(image, 500, bar.height() - 1), kRed);
    EXPECT_EQ(pixel(image, 501, mid), kAmber);
    EXPECT_EQ(pixel(image, 549, mid), kAmber);
    // The fill stops short of the position itself: at 550 the last filled column is 549.
    EXPECT_EQ(pixel(image, 550, mid), background);
    // The bar has the 66 % edges: 146 * 66 / 100 = 96, 63 * 66 / 100 = 41.
    EXPECT_EQ(pixel(image, 100, 0), QColor(0, 96, 41));
    EXPECT_EQ(pixel(image, 100, bar.height() - 1), QColor(0, 96, 41));
}

TEST_F(BarFixture, LimitTable) {
    // The width is changed together with the range to keep one pixel per unit.
    bar.resize(500, 11);
    bar.setRange(0, 500);
    // A limit of 0 means that there is none, and an invalid QColor() stands for the background.
    // Column 299 is the last filled one at position 300, while 350 is filled only at position 400.
    const struct {
        int lower, upper, pos;
        QColor at100, at299, at350;
    } cases[] = {
        {0, 0, 300, kGreen, kGreen, QColor()},     // no limits
        {320, 415, 300, kAmber, kAmber, QColor()}, // both, below the lower: all amber
        {320, 415, 400, kGreen, kGreen, kGreen},   // both, inside
        {320, 0, 300, kAmber, kAmber, QColor()},   // lower only, below
        {0, 200, 400, kGreen, kAmber, kAmber},     // upper only, above
        {100, 200, 400, kRed, kAmber, kAmber},     // both, above the upper (100 is the lower mark)
    };
    for (const auto& c : cases) {
        bar.setLimits(c.lower, c.upper);
        bar.setPos(c.pos);
        const QImage image = renderWidget(bar);
        const int mid = bar.height() / 2;
        const auto expectOr = [&](const QColor& expected) {
            return expected.isValid() ? expected : background;
        };
        EXPECT_EQ(pixel(image, 100, mid), expectOr(c.at100)) << c.lower << "/" << c.upper << " pos " << c.pos;
        EXPECT_EQ(pixel(image, 299, mid), expectOr(c.at299)) << c.lower << "/" << c.upper << " pos " << c.pos;
        EXPECT_EQ(pixel(image, 350, mid), expectOr(c.at350)) << c.lower << "/" << c.upper << " pos " << c.pos;
        // Marks are expected beyond the fill too: with position 300, the marks at 320 and 415 are
        // still red.
        if (c.lower) {
            EXPECT_EQ(pixel(image, c.lower, mid), kRed);
        }
        if (c.upper) {
            EXPECT_EQ(pixel(image, c.upper, mid), kRed);
        }
    }
}

TEST_F(BarFixture, EmptyOrInvertedRangeShowsOnlyTheBackground) {
    for (const auto& [minimum, maximum] : {std::pair{0, 0}, std::pair{300, 300}, std::pair{500, 100}}) {
        bar.setRange(minimum, maximum);
        // A limit and a position that would draw something in a valid range, so a background pixel
        // at 50 shows that the mark is left out as well.
        bar.setLimits(0, 50);
        bar.setPos(200);
        EXPECT_EQ(middle(10), background);
        EXPECT_EQ(middle(50), background);
    }
}

TEST_F(BarFixture, PositionBeyondTheRangeIsClipped) {
    bar.setRange(0, 600);
    // Multiplied by the 600 pixel width this gives 1.2 million million, far more than a 32-bit
    // integer holds.
    bar.setPos(2'000'000'000); // no overflow in the pixel arithmetic
    EXPECT_EQ(middle(599), kGreen);
    bar.setPos(-50);
    // A position below the minimum fills nothing, not even the first column.
    EXPECT_EQ(middle(0), background);
}

TEST_F(BarFixture, RangeNotStartingAtZeroMapsItsEnds) {
    bar.setRange(100, 700);
    EXPECT_EQ(bar.xOf(100), 0);
    EXPECT_EQ(bar.xOf(400), 300);
    // The maximum maps to 600, one past the last column 599.
    EXPECT_EQ(bar.xOf(700), 600);
}

TEST_F(BarFixture, RepaintsOnlyOnChange) {
    bar.setRange(0, 600);
    bar.setLimits(100, 500);
    bar.setPos(300);
    showAndSettle(bar);
    PaintCounter paints(bar);
    bar.setRange(0, 600);
    bar.setLimits(100, 500);
    bar.setPos(300);
    settle();
    EXPECT_EQ(paints.count, 0);
    bar.setPos(301);
    settle();
    EXPECT_EQ(paints.count, 1);
    bar.clearLimits();
    settle();
    EXPECT_EQ(paints.count, 2);
    EXPECT_EQ(bar.lowerLimit(), 0);
    EXPECT_EQ(bar.upperLimit(), 0);
    bar.clearLimits(); // nothing left to remove
    bar.setLimits(0, 0);
    settle();
    EXPECT_EQ(paints.count, 2);
}

// The line-voltage bars after the link is lost: every limit that becomes 0 leaves the screen at once,
// whichever way it is removed, and the bar takes the colour the remaining limits give it.
TEST_F(BarFixture, LimitsThatBecomeZeroLeaveTheScreen) {
    bar.resize(500, 11);
    bar.setRange(0, 500);
    bar.setPos(300);
    showAndSettle(bar);
    const struct {
        const char* how;
        std::function<void()> remove;
        bool lowerStays, upperStays;
        QColor bar;
    } cases[] = {
        {"clear", [&] { bar.clearLimits(); }, false, false, kGreen},
        {"both to 0", [&] { bar.setLimits(0, 0); }, false, false, kGreen},
        {"clear, then both to 0",
         [&] {
             bar.clearLimits();
             bar.setLimits(0, 0);
         },
         false, false, kGreen},
        {"lower to 0", [&] { bar.setLimits(0, 415); }, false, true, kGreen},
        {"upper to 0", [&] { bar.setLimits(320, 0); }, true, false, kAmber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        bar.setLimits(320, 415);
        QImage shown = onScreen();
        ASSERT_EQ(pixel(shown, 320, 0), kRed);
        ASSERT_EQ(pixel(shown, 415, 0), kRed);
        c.remove();
        shown = onScreen();
        for (int y : {0, bar.height() / 2, bar.height() - 1}) {
            EXPECT_EQ(pixel(shown, 320, y) == kRed, c.lowerStays) << "row " << y;
            EXPECT_EQ(pixel(shown, 415, y) == kRed, c.upperStays) << "row " << y;
        }
        EXPECT_EQ(pixel(shown, 100, bar.height() / 2), c.bar);
        EXPECT_EQ(pixel(shown, 450, bar.height() / 2), background);
    }
}
