/*
 * Computes shades, gradients and font sizes for widgets that paint themselves. The gradient mixes
 * its colours with scaledColour and the lerp pair, and captions get their font from fittingFont.
 * fillEdgeGradient restores the painter's state, while drawCentredCaption leaves its pen,
 * background mode and font set.
 */
#include "widgets/paintutil.h"

#include <QFontMetrics>
#include <algorithm>

#include <QWidget>

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

QColor scaledColour(const QColor& colour, int percent) {
    // Multiplying before dividing keeps the precision; the result is cut, so 255 at 50 percent
    // gives 127.
    return QColor(colour.red() * percent / 100, colour.green() * percent / 100,
                  colour.blue() * percent / 100);
}

namespace {
int lerp(int from, int to, int step, int steps) {
    // With no steps to take the target is returned, which also avoids a division by zero; a
    // gradient of one or two rows gets here.
    return steps <= 0 ? to : from + (to - from) * step / steps;
}

QColor lerp(const QColor& from, const QColor& to, int step, int steps) {
    return QColor(lerp(from.red(), to.red(), step, steps), lerp(from.green(), to.green(), step, steps),
                  lerp(from.blue(), to.blue(), step, steps));
}
} // namespace

void fillEdgeGradient(QPainter& painter, const QRect& rect, const QColor& full, int edgePercent) {
    if (rect.isEmpty())
        return;
    const QColor edge = scaledColour(full, edgePercent);
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    // Work in device rows so that each physical row gets its own shade.
    const int top = int(std::lround(rect.top() * scale));
    // At scale 1.5 a height of 20 gives 30 rows; even a very thin rectangle keeps one.
    const int rows = std::max(1, int(std::lround(rect.height() * scale)));
    const int left = int(std::lround(rect.left() * scale));
    const int width = int(std::lround(rect.width() * scale));
    const int middle = rows / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Cancels the device scale, so that one unit below is one physical row.
    painter.scale(1.0 / scale, 1.0 / scale);
    for (int row = 0; row < rows; ++row) {
        // With 5 rows the middle is 2: row 0 has the edge colour, row 1 is halfway, row 2 full,
        // row 3 halfway and row 4 edge again.
        const QColor shade =
            row < middle ? lerp(edge, full, row, middle) : lerp(full, edge, row - middle, rows - 1 - middle);
        painter.fillRect(QRect(left, top + row, width, 1), shade);
    }
    painter.restore();
}

QFont fittingFont(QFont font, const QSize& room, const QString& text) {
    constexpr qreal kSmallestPoints = 6.0;
    for (;;) {
        // The huge rectangle keeps the room from influencing the measurement; line breaks in the
        // text still count.
        const QSize needs =
            QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignCenter, text).size();
        if ((needs.width() <= room.width() && needs.height() <= room.height()) ||
            font.pointSizeF() <= kSmallestPoints)
            return font;
        // The lower bound makes the loop end: 6.25 goes to 6 and not to 5.75. A font sized in
        // pixels reports -1 points and is returned unchanged by the test above.
        font.setPointSizeF(std::max(kSmallestPoints, font.pointSizeF() - 0.5));
    }
}

void drawCentredCaption(QPainter& painter, const QRect& rect, const QString& text, const QColor& colour) {
    painter.setPen(colour);
    painter.setBackgroundMode(Qt::TransparentMode);
    // A caption longer than its lamp (a long translation, a narrow window) is drawn smaller, whole.
    painter.setFont(fittingFont(painter.font(), rect.size() - QSize(4, 2), text));
    painter.drawText(rect, Qt::AlignCenter, text);
}

QFont sizedFont(QFont font, int points, bool bold) {
    font.setPointSize(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

void setSizedFont(QWidget& widget, int points, bool bold) {
    const QFont f = sizedFont(widget.font(), points, bold);
    if (f == widget.font())
        return;
    widget.setFont(f);
    widget.updateGeometry();
    widget.update();
}
