/*
 * Keeps both scroll bars of the area stepping by a tenth of their range. The base class resets
 * steps during its own layout work, so they are set again after each resize, content layout event
 * and range change.
 */
#include "tenth_step_scroll.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace {
void tenthSteps(QScrollBar* bar) {
    // A maximum of 250 gives steps of 25; below 10 the division gives 0, so 1 is used to keep the
    // arrows working.
    const int step = std::max(1, bar->maximum() / 10);
    bar->setSingleStep(step);
    bar->setPageStep(step);
}
} // namespace

CTenthStepScroll::CTenthStepScroll(QWidget* parent) : QScrollArea(parent) {
    // Queued, so the steps are set after the code that changed the range has finished.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &CTenthStepScroll::applySteps,
            Qt::QueuedConnection);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &CTenthStepScroll::applySteps,
            Qt::QueuedConnection);
}

int CTenthStepScroll::horizontalStep() const {
    return horizontalScrollBar()->singleStep();
}

int CTenthStepScroll::verticalStep() const {
    return verticalScrollBar()->singleStep();
}

void CTenthStepScroll::resizeEvent(QResizeEvent* event) {
    // The base class sets the page to the visible size on every resize.
    QScrollArea::resizeEvent(event);
    applySteps();
}

bool CTenthStepScroll::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        applySteps();
    return handled;
}

void CTenthStepScroll::applySteps() {
    tenthSteps(horizontalScrollBar());
    tenthSteps(verticalScrollBar());
}
