/*
 * Checks a text label through its reported text, its painted pixels and the number of its
 * repaints. The tests share a fixture that builds a fresh 220 by 70 label with black text on
 * white, so whatever differs from white in a rendered picture is text. Placement is checked by
 * comparing the box of such pixels with a rectangle worked out from font metrics. Repaints are
 * counted by an event filter once the label has been shown and its first paints are over.
 */
#include "widget_test_util.h"
#include "widgets/xlabel.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {
// The smallest rectangle holding every pixel that is not the background.
QRect inkBox(const QImage& image, const QColor& background) {
    // Starts as a null rectangle, which united() ignores, so the first ink pixel alone sets the
    // box. A picture with no ink returns it still empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

struct LabelFixture : ::testing::Test {
    CXLabel label;
    LabelFixture() {
        label.resize(220, 70);
        label.setColors(0x000000, false, 0xFFFFFF);
        label.setFont(12, true);
    }
};
} // namespace

TEST_F(LabelFixture, UnitFollowsTheCaptionUnlessHidden) {
    label.setUnit(" V");
    label.setText("230", false);
    EXPECT_EQ(label.displayText(), "230 V");
    label.setText("230", true);
    EXPECT_EQ(label.displayText(), "230");
    label.clearUnit();
    // The unit is asked for again here, so its absence shows that clearUnit() removed it and did
    // not just hide it.
    label.setText("230", false);
    EXPECT_EQ(label.displayText(), "230");
}

// The text's measured box is moved by the flags; the ink must lie inside that box.
TEST_F(LabelFixture, AlignmentFlagsPlaceTheText) {
    struct Case {
        int flags;
        // Bit 1 centres, bit 2 aligns right, neither means left, and 1 wins over 2. With a label
        // 220 wide and a box 30 wide, flag 1 gives 95 and flag 2 gives 190.
        int expectedLeft(int w, int bw) const {
            return (flags & 1) ? (w - bw) / 2 : (flags & 2) ? w - bw : 0;
        }
        // Bits 4 and 8 do the same vertically: centre, bottom, otherwise top.
        int expectedTop(int h, int bh) const { return (flags & 4) ? (h - bh) / 2 : (flags & 8) ? h - bh : 0; }
    };
    const QFontMetrics fm(label.font());
    // The huge rectangle keeps the label's own size from affecting the measurement.
    const QRect measured = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, "Wx");
    for (const Case c : {Case{0}, Case{1 | 4}, Case{2 | 8}, Case{1 | 8}, Case{2 | 4}, Case{8}}) {
        label.setAlign(c.flags);
        label.setText("Wx");
        const QRect expected(c.expectedLeft(label.width(), measured.width()),
                             c.expectedTop(label.height(), measured.height()), measured.width(),
                             measured.height());
        const QRect ink = inkBox(renderWidget(label), Qt::white);
        ASSERT_FALSE(ink.isEmpty()) << "flags " << c.flags;
        // One pixel of slack on each side allows for rounding and smoothed glyph edges.
        EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(ink))
            << "flags " << c.flags << " ink " << ink.x() << "," << ink.y() << " " << ink.width() << "x"
            << ink.height() << " expected " << expected.x() << "," << expected.y();
    }
    // Bottom-right really is the corner: the ink ends close to the right and bottom edges.
    label.setAlign(2 | 8);
    const QRect ink = inkBox(renderWidget(label), Qt::white);
    EXPECT_GT(ink.right(), label.width() - 6);
    // "Wx" has no descender, so its ink ends above the bottom of the measured box; the limit is
    // therefore a whole text height, looser than the one on the right.
    EXPECT_GT(ink.bottom(), label.height() - measured.height());
}

TEST_F(LabelFixture, SystemBackgroundOrOwnColour) {
    // With no text, the sampled pixel can only show the background.
    label.setText("");
    EXPECT_EQ(pixel(renderWidget(label), 5, 5), QColor(Qt::white));
    label.setColors(0x000000, true, 0xFFFFFF);
    EXPECT_EQ(pixel(renderWidget(label), 5, 5), label.palette().color(QPalette::Button));
    label.setColors(0x000000, false, 0x3020D0); // 0x00BBGGRR
    // The lowest byte is red: 0x3020D0 gives red D0, green 20, blue 30.
    EXPECT_EQ(pixel(renderWidget(label), 5, 5), QColor(0xD0, 0x20, 0x30));
}

TEST_F(LabelFixture, RepaintsOnlyWhenSomethingChangedButAlwaysOnSetText) {
    label.setUnit(" A");
    label.setText("1.0");
    showAndSettle(label);
    // Installed after the first paints, so the count starts from a settled label.
    PaintCounter paints(label);

    // These four calls repeat the values already set, so none of them may cause a paint.
    label.setUnit(" A");
    label.setAlign(label.align());
    label.setColors(0x000000, false, 0xFFFFFF);
    label.setFont(12, true);
    settle();
    EXPECT_EQ(paints.count, 0);

    // The same text again still costs one paint. The counter is never reset, so the unit change
    // below brings it to 2.
    label.setText("1.0");
    settle();
    EXPECT_EQ(paints.count, 1);

    label.setUnit(" V");
    settle();
    EXPECT_EQ(paints.count, 2);
}
