/*
 * Draws a lamp whose colours follow the lit flag and whose caption follows the mode, independently
 * of each other. The setters compare first and repaint only on a change, and paintEvent picks the
 * caption through currentText.
 */
#include "widgets/xmultiled.h"

#include "core/colorref.h"
#include "widgets/paintutil.h"

#include <QFontMetrics>
#include <QPainter>

CXMultiLed::CXMultiLed(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CXMultiLed::setColors(std::uint32_t offBackground, std::uint32_t onBackground,
                           std::uint32_t baseColour) {
    if (offBackground == m_offBackground && onBackground == m_onBackground && baseColour == m_baseColour)
        return;
    m_offBackground = offBackground;
    m_onBackground = onBackground;
    m_baseColour = baseColour;
    update();
}

void CXMultiLed::setTextColors(std::uint32_t offText, std::uint32_t onText) {
    if (assignColours(m_offText, m_onText, offText, onText))
        update();
}

void CXMultiLed::setFont(int points, bool bold) {
    setSizedFont(*this, points, bold);
}

void CXMultiLed::setTexts(const QStringList& texts) {
    // Starts from empty strings, so a shorter list also clears captions set earlier: two texts
    // leave entries 2 to 5 empty. Entries past the sixth are ignored.
    std::array<QString, kTextCount> next;
    for (int i = 0; i < kTextCount && i < texts.size(); ++i)
        next[i] = texts[i];
    if (next == m_texts)
        return;
    m_texts = next;
    updateGeometry();
    update();
}

void CXMultiLed::set(bool lit, int mode) {
    if (lit == m_lit && mode == m_mode)
        return;
    m_lit = lit;
    m_mode = mode;
    update();
}

QString CXMultiLed::currentText() const {
    // The range test keeps the index within the six entries: mode 4 reads entry 5, while -1 or 5
    // falls back to entry 0.
    return (m_mode >= 0 && m_mode <= 4) ? m_texts[std::size_t(m_mode) + 1] : m_texts[0];
}

QSize CXMultiLed::sizeHint() const {
    const QFontMetrics fm(font());
    QSize widest;
    // All captions are measured, not just the current one, so a mode change never alters the hint
    // and set() needs no updateGeometry().
    for (const QString& text : m_texts)
        widest = widest.expandedTo(fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, text).size());
    return widest + QSize(16, 8);
}

void CXMultiLed::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(m_baseColour));
    fillEdgeGradient(painter, rect(), toQColor(m_lit ? m_onBackground : m_offBackground),
                     kGradientEdgePercent);
    painter.setFont(font());
    drawCentredCaption(painter, rect(), currentText(), toQColor(m_lit ? m_onText : m_offText));
}
