/*
 * Draws the chart's frame, zero line, ticks, grid lines and labels, and measures how wide the
 * value labels can get. The view supplies all positions, tick distances and label texts; the style
 * supplies colours and says whether long ticks become grid lines. Value ticks are drawn outwards
 * from the zero line in both directions, time ticks from the left edge. Both drawing and measuring
 * use the same font, so the measured width fits what is drawn.
 */
#include "chart/ui/graph_render.h"

#include "core/colorref.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace {

QFont labelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

void CUltraGraphRenderer::drawAxes(QPainter& painter, const CUltraGraphView& view,
                                   const CUltraGraphStyle& style) {
    const int left = view.plotLeft(), right = view.plotRight();
    const int top = view.plotTop(), bottom = view.plotBottom();
    const QColor lineColour = toQColor(style.line);
    const QPen solid(lineColour, 1, Qt::SolidLine, Qt::FlatCap);
    const QPen dotted(lineColour, 1, Qt::DotLine, Qt::FlatCap);
    // Without smoothing, one-pixel lines stay sharp on their pixel rows and columns.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(labelFont());
    const QFontMetrics metrics(painter.font());
    painter.setPen(solid);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left, bottom - top);
    const int zeroY = view.zeroY();
    painter.drawLine(left, zeroY, right, zeroY);

    auto valueLabel = [&](int y, const QString& text) {
        const QRect r = view.valueLabelRect(y, metrics.horizontalAdvance(text), metrics.height());
        painter.setPen(toQColor(style.text));
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    valueLabel(zeroY, QStringLiteral("0.0 "));

    const int longX = view.scaledX(CUltraGraphView::kLongTick);
    const int shortX = view.scaledX(CUltraGraphView::kShortTick);
    // Every kLabelEvery-th tick is long and labelled, and with the grid on it becomes a dotted
    // line across the plot; the others are short. The pen is set each time because valueLabel()
    // leaves the text colour in it.
    auto valueTick = [&](int index, int y, double labelValue) {
        if (index % CUltraGraphView::kLabelEvery == 0) {
            painter.setPen(style.gridY ? dotted : solid);
            painter.drawLine(left, y, style.gridY ? right : left + longX, y);
            valueLabel(y, CUltraGraphView::valueLabel(labelValue));
        } else {
            painter.setPen(solid);
            painter.drawLine(left, y, left + shortX, y);
        }
    };
    // Each position is worked out from i and then cut to a whole pixel, so rounding does not add
    // up: at 7.5 pixels a tick the offsets are 7, 15, 22.
    for (int i = 1; i <= view.valueTicksAbove(); ++i)
        valueTick(i, zeroY - int(i * view.pixelsPerValueTick()), i * view.valueUnitsPerTick());
    for (int j = 1; j <= view.valueTicksBelow(); ++j)
        valueTick(j, zeroY + int(j * view.pixelsPerValueTick()), -(j * view.valueUnitsPerTick()));

    const int longY = view.scaledY(CUltraGraphView::kLongTick);
    const int shortY = view.scaledY(CUltraGraphView::kShortTick);
    // A label pushed inwards at the plot's edge can run into its neighbour; the one that would overlap
    // is left out rather than drawn over.
    int labelsEnd = std::numeric_limits<int>::min();
    for (int k = 0; k <= view.timeTicks(); ++k) {
        const int x = left + int(k * view.pixelsPerTimeTick());
        if (k % CUltraGraphView::kLabelEvery != 0) {
            painter.setPen(solid);
            painter.drawLine(x, bottom, x, bottom - shortY);
            continue;
        }
        // Tick 0 lies on the frame's left side, where a dotted line would only cover the solid
        // one.
        const bool grid = style.gridX && k > 0;
        painter.setPen(grid ? dotted : solid);
        painter.drawLine(x, bottom, x, grid ? top : bottom - longY);
        const QString text = CUltraGraphView::timeLabel(view.timeLabelValue(k));
        // The large rectangle only gives room to measure in; this overload also handles line
        // breaks in the text.
        const QRect bounds =
            metrics.boundingRect(QRect(0, 0, 4096, 4096), Qt::AlignLeft | Qt::AlignTop, text);
        const auto place = view.timeLabelPlace(x, bounds.width(), bounds.height());
        // Skipping leaves labelsEnd alone, so the next label is compared with the last one drawn.
        if (place.rect.left() <= labelsEnd)
            continue;
        // Keeps a space's width free: a label ending at 100 with a 4-pixel space means the next
        // must start at 105 or later.
        labelsEnd = place.rect.right() + metrics.horizontalAdvance(QLatin1Char(' '));
        painter.setPen(toQColor(style.text));
        painter.drawText(place.rect, place.align | Qt::AlignTop, text);
    }
}

// Measures all labels the view may show, not just the current ones.
int CUltraGraphRenderer::valueLabelWidth(const CUltraGraphView& view) {
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString& text : view.possibleValueLabels())
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}
