/*
 * Draws a captioned lamp in one of two colour pairs. setState changes the lamp only on a switch
 * between dark and lit and runs the blink timer; each tick flips m_blinkPhase and requests a
 * repaint, and paintEvent asks isShownLit which pair to use.
 */
#include "widgets/xled.h"

#include "core/colorref.h"
#include "widgets/paintutil.h"

#include <QFontMetrics>
#include <QPainter>

CXLed::CXLed(QWidget* parent, const QString& text) : QWidget(parent), m_text(text) {
    // Qt does not erase the widget beforehand, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_blinkTimer.setInterval(kBlinkPeriodMs);
    connect(&m_blinkTimer, &QTimer::timeout, this, &CXLed::onBlinkTimer);
}

void CXLed::setColors(std::uint32_t offBackground, std::uint32_t onBackground) {
    if (assignColours(m_offBackground, m_onBackground, offBackground, onBackground))
        update();
}

void CXLed::setTextColors(std::uint32_t offText, std::uint32_t onText) {
    if (assignColours(m_offText, m_onText, offText, onText))
        update();
}

void CXLed::setFont(int points, bool bold) {
    setSizedFont(*this, points, bold);
}

void CXLed::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void CXLed::setState(bool lit, bool blink) {
    // To make a steady lamp blink, darken it first and then light it with blink set.
    if (lit && !m_lit) {
        m_lit = true;
        m_blinking = blink;
        m_blinkPhase = false; // a blinking lamp lights at once
        if (blink)
            m_blinkTimer.start();
        update();
    } else if (!lit && m_lit) {
        m_lit = false;
        m_blinking = false;
        // Stopped whatever blink says: a dark lamp has nothing to blink, and a timer left running
        // would repaint it every 400 ms for nothing.
        m_blinkTimer.stop();
        update();
    }
}

void CXLed::onBlinkTimer() {
    // The period is half a cycle: lit for the first 400 ms, dark for the next 400, so a full blink
    // takes 800 ms.
    m_blinkPhase = !m_blinkPhase;
    update();
}

QSize CXLed::sizeHint() const {
    const QFontMetrics fm(font());
    return fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, m_text).size() + QSize(16, 8);
}

void CXLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Read once so that background and caption come from the same phase.
    const bool shownLit = isShownLit();
    fillEdgeGradient(painter, rect(), toQColor(shownLit ? m_onBackground : m_offBackground),
                     kGradientEdgePercent);
    painter.setFont(font());
    drawCentredCaption(painter, rect(), m_text, toQColor(shownLit ? m_onText : m_offText));
}
