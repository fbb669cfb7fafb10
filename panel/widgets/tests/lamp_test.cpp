/*
 * Checks the painted look, blinking and repainting of two lamps, and the font chosen for captions
 * that are too long. Looks are tested by rendering a lamp to an image and reading single pixels,
 * which works because the lamp colours are pure green. Blinking is followed in real time by
 * waiting for the shown state to change. Repaint tests show the lamp first and only then attach
 * the counter, so the first paints do not count.
 */
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/paintutil.h"
#include "widgets/xled.h"
#include "widgets/xmultiled.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {
// Only the green byte is set: 0x64 is 100 for the dark lamp and 0xC8 is 200 for the lit one. The
// expected shades below follow from these two.
constexpr std::uint32_t kGreenOff = 0x006400;
constexpr std::uint32_t kGreenOn = 0x00C800;

struct LampFixture : ::testing::Test {
    CXLed led{nullptr, "LOAD"};
    LampFixture() {
        led.resize(60, 21);
        led.setColors(kGreenOff, kGreenOn);
        // Colours have red in the lowest byte, so 0x00FFFF is red plus green, that is yellow.
        led.setTextColors(0xB4B4B4, 0x00FFFF);
    }
};
} // namespace

// 200 * 70 / 100 = 140 at the top and bottom rows, the full colour in the middle row.
TEST_F(LampFixture, GradientRunsFromSeventyPercentAtTheEdgesToFullInTheMiddle) {
    // Without a caption, column 3 shows nothing but the gradient.
    led.setText("");
    led.setState(true, false);
    QImage image = renderWidget(led);
    EXPECT_EQ(pixel(image, 3, 0), QColor(0, 140, 0));
    EXPECT_EQ(pixel(image, 3, led.height() - 1), QColor(0, 140, 0));
    // The height is 21, so row 10 has ten rows on either side and the peak falls on a whole row.
    EXPECT_EQ(pixel(image, 3, led.height() / 2), QColor(0, 200, 0));
    // The ramp never leaves the two end shades.
    for (int y = 0; y < led.height(); ++y) {
        const int g = pixel(image, 3, y).green();
        EXPECT_TRUE(g >= 140 && g <= 200) << "row " << y << " green " << g;
    }

    led.setState(false, false);
    image = renderWidget(led);
    // The dark lamp has the same ramp: 100 * 70 / 100 = 70 at the edge and 100 in the middle.
    EXPECT_EQ(pixel(image, 3, 0), QColor(0, 70, 0));
    EXPECT_EQ(pixel(image, 3, led.height() / 2), QColor(0, 100, 0));
}

TEST_F(LampFixture, CaptionIsCentredAndUsesTheOnTextColour) {
    led.resize(80, 40);
    led.setFont(12, true);
    led.setState(true, false);
    const QImage image = renderWidget(led);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 120) // the caption is yellow, the lamp has no red
                ink = ink.united(QRect(x, y, 1, 1));
        }
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), led.width() / 2, 3);
    EXPECT_NEAR(ink.center().y(), led.height() / 2, 4);
}

TEST_F(LampFixture, BlinkingStartsOnlyFromDarkAndStopsWhenDark) {
    led.setState(true, true);
    EXPECT_TRUE(led.isLit());
    EXPECT_TRUE(led.isBlinking());
    EXPECT_TRUE(led.isBlinkTimerActive());
    EXPECT_TRUE(led.isShownLit()); // lights at once
    // Waiting for dark and then for lit again shows that the timer alternates the two and does not
    // just switch the lamp off once.
    EXPECT_TRUE(vxtest::waitUntil([&] { return !led.isShownLit(); }));
    EXPECT_TRUE(vxtest::waitUntil([&] { return led.isShownLit(); }));

    // The blink flag is set here too, but an unlit lamp ignores it.
    led.setState(false, true);
    EXPECT_FALSE(led.isLit());
    EXPECT_FALSE(led.isBlinkTimerActive());
    EXPECT_FALSE(led.isShownLit());

    // A steadily lit lamp is not made to blink.
    led.setState(true, false);
    led.setState(true, true);
    EXPECT_FALSE(led.isBlinking());
    EXPECT_FALSE(led.isBlinkTimerActive());

    // Darkened with blink 0 while blinking: the timer does not keep running.
    led.setState(false, false);
    // The lamp had to be darkened first, because a lamp that is already lit would refuse to blink
    // and the check below would prove nothing.
    led.setState(true, true);
    led.setState(false, false);
    EXPECT_FALSE(led.isBlinkTimerActive());
}

TEST_F(LampFixture, SettersThatChangeNothingDoNotRepaint) {
    led.setState(true, false);
    showAndSettle(led);
    PaintCounter paints(led);
    led.setState(true, false);
    // Asking a steadily lit lamp to blink changes nothing, so it must not repaint either.
    led.setState(true, true);
    led.setColors(kGreenOff, kGreenOn);
    led.setTextColors(0xB4B4B4, 0x00FFFF);
    led.setText("LOAD");
    settle();
    EXPECT_EQ(paints.count, 0);
    led.setState(false, false);
    settle();
    EXPECT_EQ(paints.count, 1);
}

TEST(MultiLamp, ModeChoosesTheCaption) {
    CXMultiLed lamp;
    lamp.setTexts({"generic", "m0", "m1", "m2", "m3", "m4"});
    const struct {
        int mode;
        const char* text;
    } cases[] = {{-1, "generic"}, {0, "m0"}, {2, "m2"}, {4, "m4"}, {5, "generic"}, {7, "generic"}};
    // Entry 0 is the general caption and mode m takes entry m + 1, so mode 2 shows "m2". The modes
    // -1, 5 and 7 have no entry of their own and fall back to entry 0.
    for (const auto& c : cases) {
        lamp.set(true, c.mode);
        EXPECT_EQ(lamp.currentText(), c.text) << "mode " << c.mode;
    }
}

TEST(MultiLamp, RepaintsOnLitOrModeChangeOnly) {
    CXMultiLed lamp;
    lamp.resize(60, 21);
    lamp.setColors(kGreenOff, kGreenOn, 0xD2DBD5);
    lamp.setTexts({"A", "B"});
    showAndSettle(lamp);
    PaintCounter paints(lamp);

    lamp.set(false, -1); // as built
    settle();
    EXPECT_EQ(paints.count, 0);

    // Mode 3 has no caption in this list of two, yet it is stored and counts as a change.
    lamp.set(false, 3); // only the mode
    settle();
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(lamp.mode(), 3);

    lamp.set(true, 3);
    settle();
    EXPECT_EQ(paints.count, 2);
    // Rendering sends the lamp a paint event as well, so it has to come after the last check of
    // the count.
    const QImage image = renderWidget(lamp);
    EXPECT_EQ(pixel(image, 2, lamp.height() / 2), QColor(0, 200, 0));
}

// A caption longer than its lamp is drawn whole in a smaller font; one that fits keeps its font.
TEST(LampCaption, ShrinksOnlyWhenItDoesNotFit) {
    QFont bold = sizedFont(QFont(), 10, true);
    const QString longCaption = QStringLiteral("РЕЛЕ\nРЕАКТИВНОЙ МОЩНОСТИ");
    const QSize roomy(400, 60);
    EXPECT_EQ(fittingFont(bold, roomy, longCaption).pointSizeF(), bold.pointSizeF());

    const QSize narrow(140, 36);
    const QFont fitted = fittingFont(bold, narrow, longCaption);
    EXPECT_LT(fitted.pointSizeF(), bold.pointSizeF());
    // The caption has a line break, so the measured height covers both lines and the width is that
    // of the longer one.
    const QSize needs =
        QFontMetrics(fitted).boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, longCaption).size();
    EXPECT_LE(needs.width(), narrow.width());
    EXPECT_LE(needs.height(), narrow.height());
    EXPECT_TRUE(fitted.bold());

    // Never below six points, even where nothing fits.
    EXPECT_EQ(fittingFont(bold, QSize(5, 5), longCaption).pointSizeF(), 6.0);
}
