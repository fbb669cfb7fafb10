/*
 * Paints a push button as a filled background with one icon, whose picture and place follow two
 * flags, hover and pressed. The mouse handlers change the flags through setLook, which asks for a
 * repaint only when one differs. Painting then takes icon, size and shift from choose(), and
 * iconPosition() turns them into a corner. The handlers also pass their events on to QPushButton,
 * which still does the click handling.
 */
#include "widgets/iconbutton.h"

#include "core/colorref.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {
    setMouseTracking(true); // hover follows moves without a button held
    // This promises Qt that paintEvent covers every pixel, so Qt does not erase first. The
    // background fill must therefore stay ahead of any early return there.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CIconButton::setIcon(const QIcon& first, QSize firstSize, const QIcon& pressed, QSize pressedSize) {
    m_first = first;
    m_firstSize = firstSize;
    // Setting a single icon also clears a pressed icon left from an earlier call.
    const bool withSecond = !first.isNull() && !pressed.isNull();
    m_second = withSecond ? pressed : QIcon();
    m_secondSize = withSecond ? pressedSize : QSize();
    updateGeometry();
    update();
}

void CIconButton::setBackgroundColor(std::uint32_t colour) {
    if (colour == m_background)
        return;
    m_background = colour;
    update();
}

void CIconButton::setToolTipText(const QString& text, bool activate) {
    // An empty text keeps the stored one, so a tool tip can be switched off and on again without
    // repeating its text.
    if (!text.isEmpty())
        m_toolTipText = text;
    m_toolTipActive = activate;
    refreshToolTip();
}

void CIconButton::refreshToolTip() {
    setToolTip(m_toolTipActive ? m_toolTipText : QString());
}

void CIconButton::setButtonCursor(const QCursor& cursor) {
    setCursor(cursor);
}

CIconButton::Choice CIconButton::choose() const {
    // Pressed wins over hover, so the order of these tests matters.
    if (m_pressed && !m_second.isNull())
        return {&m_second, m_secondSize, +2};
    if (m_pressed)
        return {&m_first, m_firstSize, +2};
    if (m_hover)
        return {&m_first, m_firstSize, -2};
    return {&m_first, m_firstSize, 0};
}

QPoint CIconButton::iconPosition() const {
    const Choice c = choose();
    // Halving makes a shift of 2 move the icon by one pixel: with width 92 and an icon 32 wide, x
    // is 30 at rest, 31 pressed and 29 hovered.
    return QPoint((width() + c.shift - c.size.width()) / 2, (height() + c.shift - c.size.height()) / 2);
}

QSize CIconButton::sizeHint() const {
    // The size is invalid until setIcon gives one; a 32x32 icon then asks for 40x38.
    return m_firstSize.isValid() ? m_firstSize + QSize(8, 6) : QSize(92, 26);
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(m_background));
    const Choice c = choose();
    if (c.icon->isNull() || c.size.isEmpty())
        return;
    c.icon->paint(&painter, QRect(iconPosition(), c.size), Qt::AlignCenter,
                  isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The button is reached with Tab like any other: it must show when it holds the keyboard focus.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        focus.backgroundColor = toQColor(m_background);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CIconButton::setLook(bool hover, bool pressed) {
    if (hover == m_hover && pressed == m_pressed)
        return;
    m_hover = hover;
    m_pressed = pressed;
    update();
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    // A drag clears hover, so after the release the icon rests unshifted until the next move or
    // enter.
    if (event->buttons() & Qt::LeftButton)
        setLook(false, true);
    else
        setLook(true, m_pressed);
    QPushButton::mouseMoveEvent(event);
}

void CIconButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        setLook(m_hover, true);
    QPushButton::mousePressEvent(event);
}

// Qt sends this in place of the second press of a quick pair; without it that press would not
// show.
void CIconButton::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        setLook(m_hover, true);
    QPushButton::mouseDoubleClickEvent(event);
}

void CIconButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        setLook(m_hover, false);
    QPushButton::mouseReleaseEvent(event);
}

void CIconButton::enterEvent(QEnterEvent* event) {
    setLook(true, m_pressed);
    QPushButton::enterEvent(event);
}

void CIconButton::leaveEvent(QEvent* event) {
    setLook(false, false);
    refreshToolTip();
    QPushButton::leaveEvent(event);
}

void CIconButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // A disabled button gets no mouse events, so a hover or press it had would stick.
        if (!isEnabled()) {
            // Set directly rather than through setLook, because the update below is needed for
            // enabling as well.
            m_hover = false;
            m_pressed = false;
        }
        update();
    }
    QPushButton::changeEvent(event);
}
