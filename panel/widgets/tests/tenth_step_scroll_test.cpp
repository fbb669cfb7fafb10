// The scroll area of a window smaller than its design: clicks in a bar's trough and on its arrows move a
// tenth of the missing size and stop at the ends, and the thumb shows that tenth, also after the area
// has laid itself out again and under a desktop style whose trough click jumps to the pointer.
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/tenth_step_scroll.h"

#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The setting of some desktops: a left click in the trough moves the thumb to the pointer.
class JumpingTroughStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_ScrollBar_LeftClickAbsolutePosition)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

struct Window {
    QWidget window;
    CTenthStepScroll* scroll = new CTenthStepScroll;
    Window() {
        auto* content = new QWidget;
        content->setMinimumSize(1017, 705);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
        window.resize(900, 560);
        window.show();
    }
};

// The style's option of a bar, as the bar paints itself with it.
struct OptionOf : QScrollBar {
    static QStyleOptionSlider of(const QScrollBar* bar) {
        QStyleOptionSlider option;
        (bar->*(&OptionOf::initStyleOption))(&option);
        return option;
    }
};

QRect part(QScrollBar* bar, QStyle::SubControl control) {
    const QStyleOptionSlider option = OptionOf::of(bar);
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, control, bar);
}

// A click at the far end of the trough, or at its near end.
void clickTrough(QScrollBar* bar, bool forward) {
    const QRect groove = part(bar, QStyle::SC_ScrollBarGroove);
    const QPoint at = forward ? groove.bottomRight() - QPoint(2, 2) : groove.topLeft() + QPoint(2, 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at);
}

void expectTenthSteps(QScrollBar* bar, const char* which) {
    SCOPED_TRACE(which);
    const int range = bar->maximum();
    ASSERT_GT(range, 10);
    const int tenth = range / 10;
    EXPECT_EQ(bar->pageStep(), tenth);
    EXPECT_EQ(bar->singleStep(), tenth);
    // The thumb is as long as a tenth of the range makes it, not a visible page.
    const auto length = [bar](QStyle::SubControl control) {
        const QRect r = part(bar, control);
        return bar->orientation() == Qt::Horizontal ? r.width() : r.height();
    };
    const int groove = length(QStyle::SC_ScrollBarGroove);
    const int thumb = length(QStyle::SC_ScrollBarSlider);
    const int minimum = bar->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, bar);
    EXPECT_LE(thumb, std::max(minimum, groove * tenth / (range + tenth)) + 1);

    bar->setValue(0);
    int clicks = 0;
    while (bar->value() < range && clicks++ < 20) {
        const int before = bar->value();
        clickTrough(bar, true);
        EXPECT_EQ(bar->value() - before, std::min(tenth, range - before));
    }
    EXPECT_EQ(bar->value(), range);
    clickTrough(bar, true); // at the end the click meets the thumb: nothing moves
    EXPECT_EQ(bar->value(), range);
    while (bar->value() > 0 && clicks++ < 40) {
        const int before = bar->value();
        clickTrough(bar, false);
        EXPECT_EQ(before - bar->value(), std::min(tenth, before));
    }
    EXPECT_EQ(bar->value(), 0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), tenth);
}

TEST(TenthStepScroll, TroughClicksAndArrowsMoveATenthAndTheThumbShowsIt) {
    const struct {
        const char* style;
        bool jumping;
    } styles[] = {{"the program's style", false}, {"a style whose trough click jumps", true}};
    for (const auto& s : styles) {
        SCOPED_TRACE(s.style);
        Window w;
        std::unique_ptr<JumpingTroughStyle> jumping;
        if (s.jumping) {
            jumping = std::make_unique<JumpingTroughStyle>();
            w.scroll->horizontalScrollBar()->setStyle(jumping.get());
            w.scroll->verticalScrollBar()->setStyle(jumping.get());
        }
        ASSERT_TRUE(vxtest::waitUntil([&] {
            return w.scroll->horizontalScrollBar()->maximum() > 0 &&
                   w.scroll->verticalScrollBar()->maximum() > 0;
        }));
        settle();
        // The area lays itself out again (a style or layout change): its page would be the visible size.
        QEvent relayout(QEvent::LayoutRequest);
        QApplication::sendEvent(w.scroll, &relayout);
        QEvent restyle(QEvent::StyleChange);
        QApplication::sendEvent(w.scroll, &restyle);
        expectTenthSteps(w.scroll->horizontalScrollBar(), "horizontal");
        expectTenthSteps(w.scroll->verticalScrollBar(), "vertical");
        w.window.hide();
    }
}

} // namespace
