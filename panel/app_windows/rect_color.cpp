/*
 * Paints a framed colour swatch and lets the user replace its colour; setColor() takes both loaded
 * and picked colours.
 */
#include "app_windows/rect_color.h"

#include "core/colorref.h"

#include <QColorDialog>
#include <QPainter>

CRectColor::CRectColor(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumSize(24, 16);
}

void CRectColor::setColor(std::uint32_t color, bool changed) {
    m_color = color;
    m_changed = changed;
    update();
}

bool CRectColor::pick() {
    const QColor chosen = QColorDialog::getColor(toQColor(m_color), this);
    if (!chosen.isValid())
        return false;
    setColor(fromQColor(chosen), true);
    return true;
}

void CRectColor::paintEvent(QPaintEvent* event) {
    {
        // This painter must end before QFrame::paintEvent opens its own, since a widget takes one
        // active painter at a time.
        QPainter painter(this);
        painter.fillRect(contentsRect(), toQColor(m_color));
    }
    QFrame::paintEvent(event); // the frame
}
