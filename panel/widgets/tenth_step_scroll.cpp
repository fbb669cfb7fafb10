/*
 * Holds a scroll bar's line and page steps at a tenth of its range and takes over trough presses
 * that the style would turn into a jump. Range and step changes arrive in sliderChange, which has
 * keepTenth put the tenth back. A trough press handled here stores m_paging and m_pressedAt before
 * the first step; later value changes test that stored point against the moved thumb, and the left
 * release ends the paging. CTenthStepScroll fits such bars to a scroll area.
 */
#include "widgets/tenth_step_scroll.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

CTenthStepBar::CTenthStepBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    keepTenth();
}

// A range of 250 gives 25; a range of 7 divides to 0, which is raised to 1 so that a step still
// moves the bar.
int CTenthStepBar::tenthOf(int range) {
    return std::max(1, range / 10);
}

void CTenthStepBar::keepTenth() {
    const int step = tenthOf(maximum() - minimum());
    // Setting a step reports a step change again; unchanged steps end the round.
    if (singleStep() != step)
        setSingleStep(step);
    if (pageStep() != step)
        setPageStep(step);
}

void CTenthStepBar::sliderChange(SliderChange change) {
    QScrollBar::sliderChange(change);
    if (change == SliderRangeChange || change == SliderStepsChange)
        keepTenth();
    // Only the repeat stops here: m_paging stays set, so mouseReleaseEvent still takes the release
    // that belongs to this press.
    if (change == SliderValueChange && m_paging && !inTrough(m_pressedAt))
        setRepeatAction(SliderNoAction); // the thumb has come under the pointer
}

// The answer follows the thumb's present place, so the same point can change from trough to thumb
// while the bar scrolls.
QStyle::SubControl CTenthStepBar::hitAt(QPoint at) const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, at, this);
}

bool CTenthStepBar::inTrough(QPoint at) const {
    const QStyle::SubControl hit = hitAt(at);
    return hit == QStyle::SC_ScrollBarAddPage || hit == QStyle::SC_ScrollBarSubPage;
}

void CTenthStepBar::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const bool jumps = style()->styleHint(QStyle::SH_ScrollBar_LeftClickAbsolutePosition, &option, this);
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier) && jumps &&
        maximum() > minimum()) {
        const QStyle::SubControl hit = hitAt(event->position().toPoint());
        if (hit == QStyle::SC_ScrollBarAddPage || hit == QStyle::SC_ScrollBarSubPage) {
            const SliderAction action =
                hit == QStyle::SC_ScrollBarAddPage ? SliderPageStepAdd : SliderPageStepSub;
            m_paging = true;
            m_pressedAt = event->position().toPoint();
            triggerAction(action);
            // Held down, it goes on stepping as Qt's own trough press does.
            setRepeatAction(action, 500, 50);
            event->accept();
            return;
        }
    }
    QScrollBar::mousePressEvent(event);
}

void CTenthStepBar::mouseReleaseEvent(QMouseEvent* event) {
    // The base class never saw the press that set m_paging, so its release is kept from it too.
    if (m_paging && event->button() == Qt::LeftButton) {
        m_paging = false;
        setRepeatAction(SliderNoAction);
        event->accept();
        return;
    }
    QScrollBar::mouseReleaseEvent(event);
}

CTenthStepScroll::CTenthStepScroll(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBar(new CTenthStepBar(Qt::Horizontal));
    setVerticalScrollBar(new CTenthStepBar(Qt::Vertical));
}

int CTenthStepScroll::horizontalStep() const {
    return horizontalScrollBar()->singleStep();
}

int CTenthStepScroll::verticalStep() const {
    return verticalScrollBar()->singleStep();
}
