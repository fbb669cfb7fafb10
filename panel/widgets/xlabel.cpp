/*
 * Paints a text with an optional unit suffix on a solid background, placed by alignment flags. The
 * setters store state and request a repaint, and paintEvent works everything out again from that
 * state. displayText feeds both the size hint and the painting, so the two measure the same
 * string.
 */
#include "widgets/xlabel.h"

#include "core/colorref.h"
#include "widgets/paintutil.h"

#include <QFontMetrics>
#include <QPainter>

CXLabel::CXLabel(QWidget* parent, const QString& text) : QWidget(parent), m_text(text) {
    // The whole area is painted every time, so Qt need not erase it first (no flicker).
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CXLabel::setColors(std::uint32_t textColour, bool useSystemBackground, std::uint32_t backgroundColour) {
    // m_ownTextColour is part of the test because a first call with (0, true, 0) equals the
    // initial values, yet must still switch the text from the palette's colour to black.
    if (m_ownTextColour && textColour == m_textColour && useSystemBackground == m_useSystemBackground &&
        backgroundColour == m_backgroundColour)
        return;
    m_ownTextColour = true;
    m_textColour = textColour;
    m_useSystemBackground = useSystemBackground;
    m_backgroundColour = backgroundColour;
    update();
}

void CXLabel::setFont(int points, bool bold) {
    setSizedFont(*this, points, bold);
}

void CXLabel::setText(const QString& text, bool hideUnit) {
    m_hideUnit = hideUnit;
    if (text != m_text) {
        m_text = text;
        updateGeometry();
    }
    update();
}

void CXLabel::setUnit(const QString& unit) {
    if (unit == m_unit)
        return;
    m_unit = unit;
    update();
}

void CXLabel::setAlign(int flags) {
    if (flags == m_align)
        return;
    m_align = flags;
    update();
}

QString CXLabel::displayText() const {
    return m_hideUnit ? m_text : m_text + m_unit;
}

QColor CXLabel::textColour() const {
    return m_ownTextColour ? toQColor(m_textColour) : palette().color(QPalette::WindowText);
}

QColor CXLabel::backgroundColour() const {
    return m_useSystemBackground ? palette().color(QPalette::Button) : toQColor(m_backgroundColour);
}

QSize CXLabel::sizeHint() const {
    const QFontMetrics fm(font());
    // The oversized rectangle only gives the measurement room, so the size comes from the text and
    // its own line breaks. The 4 and 2 pixels added below are spare space around it.
    const QRect box = fm.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, displayText());
    return box.size() + QSize(4, 2);
}

void CXLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
    painter.setFont(font());
    painter.setPen(textColour());
    painter.setBackgroundMode(Qt::TransparentMode);

    const QString shown = displayText();
    // Measure the (possibly multi-line) text from the top-left corner, then move it as the flags say.
    QRect box =
        painter.fontMetrics().boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, shown);
    box.moveTopLeft(QPoint(0, 0));
    int dx = 0;
    int dy = 0;
    // CentreH wins when Right is set too. For a 40 pixel text in a 100 pixel label, centring gives
    // dx 30 and Right gives 60; a text wider than the label gets a negative dx and is cut at the
    // edges.
    if (m_align & CentreH)
        dx = (width() - box.width()) / 2;
    else if (m_align & Right)
        dx = width() - box.width();
    if (m_align & CentreV)
        dy = (height() - box.height()) / 2;
    else if (m_align & Bottom)
        dy = height() - box.height();
    box.translate(dx, dy);
    // The box already stands in its place, so these flags only arrange lines inside it: shorter
    // lines are centred with CentreH and start at the left otherwise, even under Right.
    painter.drawText(box, ((m_align & CentreH) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop, shown);
}
