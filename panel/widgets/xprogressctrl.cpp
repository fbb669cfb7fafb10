/*
 * Paints a horizontal gauge in layers: background, green part, amber part, then the limit marks.
 * The setters only store values, and xOf turns each value into a pixel column at paint time, so a
 * resize or a new range needs no other recalculation.
 */
#include "widgets/xprogressctrl.h"

#include "widgets/paintutil.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>

CXProgressCtrl::CXProgressCtrl(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Taken once here; later palette changes do not reach it.
    m_background = palette().color(QPalette::Button);
}

// The position is stored unclamped; only xOf confines it when drawing.
void CXProgressCtrl::setPos(int pos) {
    if (pos == m_pos)
        return;
    m_pos = pos;
    update();
}

void CXProgressCtrl::setRange(int minimum, int maximum) {
    if (minimum == m_minimum && maximum == m_maximum)
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void CXProgressCtrl::setLimits(int lower, int upper) {
    if (lower == m_lower && upper == m_upper)
        return;
    m_lower = lower;
    m_upper = upper;
    update();
}

void CXProgressCtrl::clearLimits() {
    setLimits(0, 0);
}

int CXProgressCtrl::xOf(int v) const {
    const std::int64_t span = std::int64_t(m_maximum) - m_minimum;
    if (span <= 0)
        return 0;
    // 64-bit: power ranges times the width overflow 32 bits; measured from the minimum so that a
    // range not starting at 0 still maps its ends to the edges.
    const std::int64_t x = std::int64_t(width()) * (std::int64_t(v) - m_minimum) / span;
    // With width 120 and range 0 to 1000, 250 gives column 30, while 1500 gives 180 and is held at
    // 121, just outside the widget.
    return int(std::clamp<std::int64_t>(x, -1, std::int64_t(width()) + 1));
}

void CXProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    fillEdgeGradient(painter, rect(), m_background, kGradientEdgePercent);
    // An empty or reversed range has no scale, so neither bar nor marks are drawn.
    if (std::int64_t(m_maximum) - m_minimum <= 0)
        return;

    // The part up to `inLimitsEnd` is green, the rest up to the position amber.
    int inLimitsEnd = m_pos;
    // With range 0 to 1000, width 100 and limits 200 and 800, position 900 is green to column 80
    // and amber to 90; position 100 is amber throughout, as green ends at the minimum.
    if (m_lower != 0 && m_pos < m_lower)
        inLimitsEnd = m_minimum;
    else if (m_upper != 0 && m_pos > m_upper)
        inLimitsEnd = m_upper;

    const int xPos = xOf(m_pos);
    const int xGreen = xOf(inLimitsEnd);
    if (xGreen > 0)
        fillEdgeGradient(painter, QRect(0, 0, xGreen, height()), inLimitsColour(), kGradientEdgePercent);
    if (xPos > xGreen)
        fillEdgeGradient(painter, QRect(xGreen, 0, xPos - xGreen, height()), outOfLimitsColour(),
                         kGradientEdgePercent);

    // Drawn last so that the fills do not cover the marks.
    painter.setPen(QPen(limitMarkColour(), 1));
    for (const int limit : {m_upper, m_lower}) {
        if (limit != 0) {
            const int x = xOf(limit);
            painter.drawLine(x, 0, x, height() - 1);
        }
    }
}
