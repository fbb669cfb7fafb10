/*
 * Checks where an icon button draws its icon, in which colour, and when it offers its tool tip.
 * The fixture shows a 40x30 button with 10x10 square icons and clears its hover state; the tests
 * then send mouse events or change its settings, and compare the reported state and position with
 * pixels of the rendered button.
 */
#include "widget_test_util.h"
#include "widgets/iconbutton.h"
#include "widgets/pictures.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A plain square icon, so that its place and colour are easy to find in the picture.
QIcon squareIcon(const QColor& colour) {
    QPixmap pm(10, 10);
    pm.fill(colour);
    return QIcon(pm);
}

// A mouse move without a button, delivered straight to the button.
void hover(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

struct ButtonFixture : ::testing::Test {
    CIconButton button;
    ButtonFixture() {
        button.resize(40, 30);
        // Blue is the icon at rest and red the pressed one, so a single pixel tells which of them
        // was drawn.
        button.setIcon(squareIcon(Qt::blue), QSize(10, 10), squareIcon(Qt::red), QSize(10, 10));
        // The disabled test counts every pixel that is not this white as part of the icon.
        button.setBackgroundColor(0xFFFFFF);
        showAndSettle(button);
        // The offscreen pointer may rest on the new button; start from "not hovered".
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
    }
};
} // namespace

TEST_F(ButtonFixture, IconShiftsWithHoverAndPress) {
    // Rest: ((40 - 10) / 2, (30 - 10) / 2).
    EXPECT_EQ(button.iconPosition(), QPoint(15, 10));
    EXPECT_EQ(pixel(renderWidget(button), 15, 10), QColor(Qt::blue));

    hover(button, QPoint(20, 15));
    ASSERT_TRUE(button.isHovered());
    // Hovering takes 2 from the free space before halving, which moves the icon one pixel up and
    // left: y is (30 - 2 - 10) / 2 = 9.
    EXPECT_EQ(button.iconPosition(), QPoint(14, 9)); // (40 - 2 - 10) / 2

    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(button.isPressedLook());
    // The pointer is still over the button, yet the pressed shift alone counts: y is (30 + 2 - 10)
    // / 2 = 11.
    EXPECT_EQ(button.iconPosition(), QPoint(16, 11));                // (40 + 2 - 10) / 2
    EXPECT_EQ(pixel(renderWidget(button), 16, 11), QColor(Qt::red)); // the pressed icon
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_FALSE(button.isPressedLook());
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ButtonFixture, DisabledButtonIsGreyAndDoesNotShift) {
    button.setIcon(vxIcon(VxPic::RelayOn), QSize(20, 10));
    hover(button, QPoint(20, 15));
    ASSERT_TRUE(button.isHovered());
    button.setEnabled(false);
    EXPECT_FALSE(button.isHovered());
    // The rest place of a 20x10 icon: (40 - 20) / 2 and (30 - 10) / 2. A hover shift left over
    // would give (9, 9).
    EXPECT_EQ(button.iconPosition(), QPoint(10, 10));

    const QImage image = renderWidget(button);
    bool anyIconPixel = false;
    // The loops cover just the icon's rectangle, x 10 to 29 and y 10 to 19.
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 30; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c != QColor(Qt::white)) {
                anyIconPixel = true;
                // Grey has nearly equal channels: (120, 121, 120) sums to 2 and passes, while pure
                // blue sums to 255.
                EXPECT_LE(std::abs(c.red() - c.green()) + std::abs(c.green() - c.blue()), 3)
                    << "colour left at " << x << "," << y;
            }
        }
    // Without this, a button that drew no icon at all would pass the loop above.
    EXPECT_TRUE(anyIconPixel);
}

TEST_F(ButtonFixture, ToolTipShowsItsTextOnlyWhileActive) {
    button.setToolTipText("Switch the load on", true);
    EXPECT_EQ(button.toolTip(), "Switch the load on");
    button.setToolTipText("", false); // an empty text keeps the old one
    // toolTip() is what Qt would show, empty while inactive; toolTipText() is the kept text, which
    // the next activation brings back.
    EXPECT_TRUE(button.toolTip().isEmpty());
    EXPECT_EQ(button.toolTipText(), "Switch the load on");
    button.setToolTipText("", true);
    EXPECT_EQ(button.toolTip(), "Switch the load on");
}
