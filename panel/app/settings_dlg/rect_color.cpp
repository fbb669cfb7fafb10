/*
 * A swatch that fills its whole area with one stored colour and can replace it through the colour
 * dialog.
 */
#include "rect_color.h"

#include "colorref.h"

#include <QColorDialog>
#include <QPainter>

CRectColor::CRectColor(QWidget* parent) : QWidget(parent) {
    setMinimumSize(24, 16);
}

void CRectColor::setColor(std::uint32_t color, bool changed) {
    m_color = color;
    m_changed = changed;
    update();
}

bool CRectColor::pick() {
    const QColor chosen = QColorDialog::getColor(toQColor(m_color), this);
    // A cancelled dialog returns an invalid colour; colour and changed flag then stay.
    if (!chosen.isValid())
        return false;
    setColor(fromQColor(chosen), true);
    return true;
}

void CRectColor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(m_color));
}
