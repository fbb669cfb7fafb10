/*
 * Draws a chart that scrolls left by one pixel per timer tick. Each tick adds the newest piece of
 * every active line at the right edge of a line layer, shifts that layer, and then builds the
 * picture from grid, lines, thresholds and legend, in that order. Painting copies the finished
 * picture to the widget. The layers are created on demand and start again empty when the plot size
 * or screen scale changes or the chart is cleared. Setting a value or threshold only stores it; it
 * shows from the next tick on.
 */
#include "mainwindow/graph.h"

#include "core/colorref.h"
#include "core/language.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr QRgb kBlack = 0xFF000000;

QFont labelFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}
} // namespace

CGraph::CGraph(QWidget* parent) : QWidget(parent) {
    // paintEvent() covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are needed without a pressed button, so that the tooltip follows the pointer.
    setMouseTracking(true);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CGraph::tick);
}

void CGraph::addLine(std::uint32_t colour, int value, const QString& name) {
    m_lines.push_back({-1, value, colour, name, 1});
}

void CGraph::addThreshold(std::uint32_t colour, int value, int reserved) {
    m_thresholds.push_back({value, colour, reserved});
}

void CGraph::setMaximum(int maximum) {
    if (maximum != m_maximum)
        m_maximum = maximum;
}

bool CGraph::setValue(int line, int v) {
    if (line < 0 || line >= lineCount())
        return false;
    GRAPH_LINE_STRUCT& l = m_lines[std::size_t(line)];
    // Capped so that the line stays within the plot. The cap uses the maximum of this moment, so a
    // new maximum has to be set before the values.
    l.value = std::min(v, m_maximum);
    // A new value switches the line back on; to hide a line, setLineActive() must be called after
    // this.
    l.active = 1;
    return true;
}

void CGraph::setLineActive(int line, bool active) {
    if (line >= 0 && line < lineCount())
        m_lines[std::size_t(line)].active = active ? 1 : 0;
}

bool CGraph::setThreshold(int index, int v) {
    if (index < 0 || index >= thresholdCount())
        return false;
    m_thresholds[std::size_t(index)].value = std::min(v, m_maximum);
    return true;
}

void CGraph::setLegend(bool shown) {
    m_legendShown = shown;
}

void CGraph::toggleLegend() {
    setLegend(!m_legendShown);
    clearChart();
}

void CGraph::run(bool on) {
    clearChart();
    m_timer.stop();
    if (on)
        m_timer.start();
    else
        setToolTip(QString());
}

void CGraph::clearChart() {
    // A default QSize is invalid and never equals a plot size, so the next ensureLayers() drops
    // the layers and builds them anew.
    m_layerPlotSize = QSize();
    m_markerCountdown = 0;
    m_gridPhase = 0;
    update();
}

QSize CGraph::plotSize() const {
    return QSize(width(), std::max(0, height() - (m_legendShown ? kLegendHeight : 0)));
}

// Row 0 is the maximum, and value 0 falls on row h, just below the last one. With h = 200 and a
// maximum of 50000, value 12500 gives 200 - 50 = 150. The product is taken in 64 bits because it
// can exceed an int. Callers must rule out a maximum of 0 first.
int CGraph::rowOf(int value) const {
    const int h = plotSize().height();
    return int(h - std::int64_t(h) * value / m_maximum);
}

bool CGraph::ensureLayers() {
    const QSize plot = plotSize();
    const int scale = std::max(1, int(std::lround(devicePixelRatioF())));
    if (plot != m_layerPlotSize || scale != m_scale) {
        m_gridLayer = QImage();
        m_lineLayer = QImage();
        m_compose = QImage();
        m_layerPlotSize = plot;
        m_scale = scale;
    }
    // No room for a plot, for instance when the legend takes the whole height; callers must not
    // touch the layers then.
    if (plot.isEmpty())
        return false;
    if (!m_gridLayer.isNull())
        return true;

    // One grid step wider than the plot, so that composeGrid() can start up to a step into the
    // grid and still fill the width.
    const QSize layerSize((plot.width() + kGridStep) * m_scale, plot.height() * m_scale);
    m_gridLayer = QImage(layerSize, QImage::Format_RGB32);
    m_lineLayer = QImage(layerSize, QImage::Format_RGB32);
    m_compose = QImage(size() * m_scale, QImage::Format_RGB32);
    for (QImage* image : {&m_gridLayer, &m_lineLayer, &m_compose}) {
        image->setDevicePixelRatio(m_scale);
        image->fill(kBlack);
    }
    drawGrid();
    composeGrid();
    QPainter painter(&m_compose);
    drawLegend(painter);
    return true;
}

void CGraph::drawGrid() {
    const int w = m_layerPlotSize.width();
    const int h = m_layerPlotSize.height();
    QPainter painter(&m_gridLayer);
    painter.setPen(QPen(gridColour(), 1));
    for (int i = 0; i <= w / kGridStep + 1; ++i)
        painter.drawLine(kGridStep * i, 0, kGridStep * i, h - 1);
    // Counted from the bottom, where value 0 lies, so the grid keeps its distance from zero at any
    // height.
    for (int j = 0; j <= h / kGridStep; ++j)
        painter.drawLine(0, h - kGridStep * j, w + kGridStep - 1, h - kGridStep * j);
}

// Copies the grid into the plot, starting `phase` pixels into the grid so that it seems to move left.
void CGraph::composeGrid() {
    // The grid layer has the plot's height only, so the legend strip below is not overwritten.
    const int rows = std::min(m_gridLayer.height(), m_compose.height());
    // Counted in device pixels of 4 bytes: phase 3 at scale 2 skips 6 pixels, or 24 bytes.
    const int pixels = std::min(m_compose.width(), m_gridLayer.width() - m_gridPhase * m_scale);
    for (int y = 0; y < rows; ++y)
        std::memcpy(m_compose.scanLine(y), m_gridLayer.constScanLine(y) + m_gridPhase * m_scale * 4,
                    std::size_t(pixels) * 4);
}

// Overlapping lines mix their colours, as the line layer's own drawing does.
void CGraph::orLinesIntoComposition() {
    const int rows = std::min(m_lineLayer.height(), m_compose.height());
    const int pixels = std::min(m_compose.width(), m_lineLayer.width());
    for (int y = 0; y < rows; ++y) {
        auto* out = reinterpret_cast<QRgb*>(m_compose.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(m_lineLayer.constScanLine(y));
        // Empty places of the line layer are black, with no colour bits set, so the grid shows
        // through unchanged.
        for (int x = 0; x < pixels; ++x)
            out[x] |= in[x];
    }
}

void CGraph::shiftLinesLeft() {
    // One logical pixel is m_scale device pixels. The ranges overlap, hence memmove, and the freed
    // columns are blackened so that the old right edge is not repeated.
    const int step = m_scale;
    const int pixels = m_lineLayer.width();
    for (int y = 0; y < m_lineLayer.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(m_lineLayer.scanLine(y));
        std::memmove(row, row + step, std::size_t(pixels - step) * 4);
        std::fill(row + pixels - step, row + pixels, kBlack);
    }
}

void CGraph::tick() {
    if (!ensureLayers())
        return;
    const int w = m_layerPlotSize.width();
    const int h = m_layerPlotSize.height();
    {
        // The inner block ends this painter before shiftLinesLeft() writes to the layer's pixels
        // directly.
        QPainter lines(&m_lineLayer);
        lines.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        // Counting down from w - 1 puts a vertical marker on every w-th tick, so a new one enters
        // as the previous one leaves on the left. After a clear the first tick draws one at once.
        if (m_markerCountdown <= 0) {
            m_markerCountdown = w - 1;
            lines.setPen(QPen(markerColour(), 1));
            lines.drawLine(w - 1, 0, w - 1, h - 1);
        } else {
            --m_markerCountdown;
        }
        if (m_maximum != 0) {
            for (GRAPH_LINE_STRUCT& l : m_lines) {
                if (!l.active)
                    continue;
                const int y = rowOf(l.value);
                // A line without an earlier point starts level, at its own row.
                if (l.lastY < 0)
                    l.lastY = y;
                lines.setPen(QPen(toQColor(l.colour), 2, Qt::SolidLine, Qt::SquareCap));
                // The piece ends in column w - 1, which the shift below moves to w - 2, exactly
                // where the next piece begins; this keeps the line unbroken.
                lines.drawLine(w - 2, l.lastY, w - 1, y);
                l.lastY = y;
            }
        }
    }
    shiftLinesLeft();

    // The grid repeats every kGridStep pixels, so going back to 0 shows no jump. It advances one
    // pixel per tick, in step with the lines.
    if (m_gridPhase >= kGridStep)
        m_gridPhase = 0;
    // Overwrites the plot area, so the lines and thresholds have to be put on again after it.
    composeGrid();
    ++m_gridPhase;
    orLinesIntoComposition();

    QPainter painter(&m_compose);
    drawThresholds(painter);
    drawLegend(painter);
    update();
}

void CGraph::drawThresholds(QPainter& painter) const {
    if (m_maximum == 0)
        return;
    const int w = m_layerPlotSize.width();
    painter.setFont(labelFont());
    const int textHeight = painter.fontMetrics().height();
    for (const GRAPH_TRESHOLD_STRUCT& t : m_thresholds) {
        // 0 stands for no threshold.
        if (t.value == 0)
            continue;
        const int y = rowOf(t.value);
        const QColor colour = toQColor(t.colour);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.setPen(QPen(colour, 1, Qt::DotLine));
        painter.drawLine(0, y, w - 1, y);

        // The label sits on the line; on the top row it goes below so that it stays readable.
        const QString label = valueText(t.value);
        const int top = std::max(0, y - textHeight);
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(Qt::black);
        painter.setPen(colour);
        painter.drawText(QRect(5, top, w, textHeight), Qt::AlignLeft | Qt::AlignBottom, label);
    }
    painter.setBackgroundMode(Qt::TransparentMode);
}

void CGraph::drawLegend(QPainter& painter) const {
    if (!m_legendShown)
        return;
    const int w = m_layerPlotSize.width();
    const int h = m_layerPlotSize.height();
    const QRect strip(0, h, w, kLegendHeight);
    painter.fillRect(strip, Qt::black);
    painter.setPen(QPen(gridColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(strip.adjusted(0, 0, -1, -1));

    painter.setFont(labelFont());
    painter.setBackgroundMode(Qt::TransparentMode);
    const QFontMetrics fm = painter.fontMetrics();
    int x = 5;
    for (const GRAPH_LINE_STRUCT& l : m_lines) {
        if (!l.active)
            continue;
        const QColor colour = toQColor(l.colour);
        painter.fillRect(QRect(x, h + (kLegendHeight - 7) / 2, 14, 7), colour);
        x += 14 + 5;
        const int textWidth = fm.horizontalAdvance(l.name);
        painter.setPen(colour);
        painter.drawText(QRect(x, h, textWidth, kLegendHeight), Qt::AlignLeft | Qt::AlignVCenter, l.name);
        x += textWidth + 5;
    }
}

QString CGraph::valueText(double hundredths) {
    return QString::asprintf("%.2f %s", hundredths / 100.0, qUtf8Printable(S(Str::UnitKw)));
}

QString CGraph::toolTipTextAt(QPoint position) const {
    const int h = plotSize().height();
    if (!isRunning() || h <= 0)
        return {};
    // Held at the plot's height, so that the pointer over the legend reads 0. This reverses
    // rowOf(): with h = 200 and a maximum of 50000, row 150 gives (50000 - 37500) / 100 = 125.00.
    const int y = std::min(position.y() - 1, h);
    const float value = (float(m_maximum) - float(m_maximum) * float(y) / float(h)) / 100.0f;
    return QString::asprintf("%.2f %s", double(value), qUtf8Printable(S(Str::UnitKw)));
}

void CGraph::showValueToolTip(QMouseEvent* event) {
    const QString text = toolTipTextAt(event->position().toPoint());
    setToolTip(text);
    // A tooltip already on screen is shown again at the new place with the new text; otherwise Qt
    // brings it up after its usual delay.
    if (!text.isEmpty() && QToolTip::isVisible())
        QToolTip::showText(event->globalPosition().toPoint(), text, this);
}

void CGraph::mouseMoveEvent(QMouseEvent* event) {
    showValueToolTip(event);
    QWidget::mouseMoveEvent(event);
}

void CGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        showValueToolTip(event);
    QWidget::mousePressEvent(event);
}

void CGraph::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        showValueToolTip(event);
    QWidget::mouseReleaseEvent(event);
}

void CGraph::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* legend = menu.addAction(S(Str::ShowLegend));
    legend->setCheckable(true);
    legend->setChecked(m_legendShown);
    // A dismissed menu returns null, which matches no action, so the legend stays as it is.
    if (menu.exec(event->globalPos()) == legend)
        toggleLegend();
}

void CGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!ensureLayers()) {
        // The widget is declared opaque, so it must be filled even when there is no plot to show.
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(QRect(QPoint(0, 0), size()), m_compose);
}
