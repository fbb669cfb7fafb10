/*
 * Shows the series through an image cached in m_body. Redraw() brings the geometry in m_view up to
 * date and renders series and marks into that image; paintEvent() then draws a copy of it with the
 * zoom frame or the cross-hair on top. Zooming, scrolling and limits change m_view and therefore
 * need Redraw(), while moving the cross-hair or the frame needs only update(). Adding or clearing
 * points does not repaint, so a caller can load much data and finish with one Redraw() or
 * RecalcRange(). Mouse handling follows m_mouseMode: Normal, ZoomArmed, and ZoomDragging between
 * press and release.
 */
#include "chart/ui/ultra_graph.h"

#include "chart/ui/ultra_edit.h"
#include "core/colorref.h"
#include "core/settings.h"
#include "widgets/pictures.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

QFont cursorFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(11);
    font.setBold(true);
    return font;
}

} // namespace

CUltraGraph::CUltraGraph(CSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_edit(new CUltraEdit(this)), m_zoomCursor(vxZoomCursor()) {
    setObjectName(QStringLiteral("chart"));
    // paintEvent() covers the whole widget with the image, so Qt need not clear the background
    // first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The field's visibility also serves as the on/off state of the manual limit, see
    // ToggleManualLimit().
    m_edit->hide();
    connect(m_edit, &CUltraEdit::enterPressed, this, &CUltraGraph::takeEditNumber);
    applySettings();
    syncGeometry();
}

CUltraGraph::~CUltraGraph() = default;

// Copies the look into m_style; it becomes visible with the next Redraw(). The point markers are
// not taken here, because drawBody() reads their setting on each drawing.
void CUltraGraph::applySettings() {
    m_style.background = m_settings.db_grp_color_bk.load();
    m_style.text = m_settings.db_grp_color_text.load();
    m_style.line = m_settings.db_grp_color_line.load();
    m_style.cursor = m_settings.db_grp_color_cursor.load();
    m_style.lineWidth = std::max(1, m_settings.db_grp_height.load());
    m_style.gridX = m_settings.db_grp_enablex.load() != 0;
    m_style.gridY = m_settings.db_grp_enabley.load() != 0;
}

// The returned index is the series' position and stays valid until DeleteAll().
int CUltraGraph::AddSeries(std::uint32_t color, int visible) {
    m_series.emplace_back(color, visible);
    return int(m_series.size()) - 1;
}

void CUltraGraph::SetSeriesColor(int index, std::uint32_t color) {
    if (index >= 0 && index < seriesCount())
        m_series[std::size_t(index)].setColor(color);
}

void CUltraGraph::SetSeriesVisible(int index, int visible) {
    if (index >= 0 && index < seriesCount())
        m_series[std::size_t(index)].setVisible(visible);
}

// The starting range. AddPoint() and SetSeriesPoints() only widen it, so the axis covers 0 to 1
// until RecalcRange() measures the data.
void CUltraGraph::resetValueRange() {
    m_view.setValueRange(0.0, 1.0);
}

// Returns -1 for a rejected point. An accepted one can widen the value range but not narrow it:
// from 0 to 1, a value of 7.5 asks for 0 to 7.5.
int CUltraGraph::AddPoint(int index, const CUltraGraphData& point) {
    // A non-finite value or time would break the scale of every series on the chart.
    if (index < 0 || index >= seriesCount() || !std::isfinite(point.value) || !std::isfinite(point.time))
        return -1;
    const double low = m_view.valueMinimum(), high = m_view.valueMaximum();
    if (point.value < low || point.value > high)
        m_view.setValueRange(std::min(low, point.value), std::max(high, point.value));
    return m_series[std::size_t(index)].add(point);
}

// Takes over a whole vector at once. Non-finite points are dropped and the rest kept, so true
// means only that the index was valid.
bool CUltraGraph::SetSeriesPoints(int index, std::vector<CUltraGraphData>&& points) {
    if (index < 0 || index >= seriesCount())
        return false;
    std::erase_if(points,
                  [](const CUltraGraphData& p) { return !std::isfinite(p.value) || !std::isfinite(p.time); });
    CUltraGraphDataArray& series = m_series[std::size_t(index)];
    series.setPoints(std::move(points));
    // A series left without points has no range, and the axis then stays as it was.
    if (const auto range = series.valueRange())
        m_view.setValueRange(std::min(m_view.valueMinimum(), range->low),
                             std::max(m_view.valueMaximum(), range->high));
    return true;
}

// The value range keeps the width this series gave it; call RecalcRange() to fit the axis to what
// remains.
void CUltraGraph::ClearSeries(int index) {
    if (index >= 0 && index < seriesCount())
        m_series[std::size_t(index)].clear();
}

void CUltraGraph::ClearAll() {
    for (auto& s : m_series)
        s.clear();
    resetValueRange();
}

// Replaces the range instead of widening it, so this is the way to make the axis shrink. Pass
// false when further changes follow before the drawing.
void CUltraGraph::RecalcRange(bool redraw) {
    const CValuePyramid::Range range = CUltraGraphDataArray::chartRange(m_series);
    m_view.setValueRange(range.low, range.high);
    if (redraw)
        Redraw(true);
}

void CUltraGraph::SetTimeRange(double minimum, double maximum) {
    m_view.setTimeRange(minimum, maximum);
}

// The order matters: the label width is measured on a view that already has the screen's scale,
// and the edit field is placed last because it hangs on the finished plot rectangle. The labels
// depend on the value range, so this runs again with each Redraw().
void CUltraGraph::syncGeometry() {
    m_view.setDpiScale(logicalDpiX() / 96.0, logicalDpiY() / 96.0);
    // Value labels are drawn whole: a wide one (large values, a wide fallback font) widens the margin.
    m_view.setValueLabelWidth(CUltraGraphRenderer::valueLabelWidth(m_view));
    if (m_view.clientWidth() != width() || m_view.clientHeight() != height())
        m_view.setClientSize(width(), height());
    placeEdit();
}

void CUltraGraph::drawBody() {
    const qreal dpr = devicePixelRatioF();
    // The image has device pixels, while the painter works in widget units. A widget 400 wide at a
    // ratio of 1.5 gets 600 columns.
    const QSize pixels = QSize(width(), height()) * dpr;
    if (pixels.isEmpty())
        return;
    if (m_body.size() != pixels || m_body.devicePixelRatio() != dpr) {
        m_body = QImage(pixels, QImage::Format_RGB32);
        m_body.setDevicePixelRatio(dpr);
    }
    m_style.markers = m_settings.db_grp_enablep.load() != 0;
    QPainter painter(&m_body);
    CUltraGraphRenderer::drawBody(painter, m_view, m_series, m_style);
    // Drawn after the body, so that the marks lie on top of it.
    CUltraGraphRenderer::drawMarks(painter, m_view, m_markTimes, m_style);
}

// Pass false where a paint is already under way or about to come. Calling update() from
// paintEvent() would schedule paint after paint.
void CUltraGraph::Redraw(bool invalidate) {
    syncGeometry();
    drawBody();
    if (invalidate)
        update();
}

// The result tells whether there are series to move, not whether the window moved. At a limit of
// the zoom it is still true, and the redraw is skipped.
bool CUltraGraph::moveWindow(bool (CUltraGraphView::*move)()) {
    if (!hasSeries())
        return false;
    if ((m_view.*move)())
        Redraw(true);
    return true;
}

bool CUltraGraph::ZoomIn() {
    return moveWindow(&CUltraGraphView::zoomIn);
}

bool CUltraGraph::ZoomOut() {
    return moveWindow(&CUltraGraphView::zoomOut);
}

bool CUltraGraph::ZoomReset() {
    return moveWindow(&CUltraGraphView::zoomReset);
}

bool CUltraGraph::ScrollLeft() {
    return moveWindow(&CUltraGraphView::scrollLeft);
}

bool CUltraGraph::ScrollRight() {
    return moveWindow(&CUltraGraphView::scrollRight);
}

void CUltraGraph::setMouseMode(MouseMode mode) {
    m_mouseMode = mode;
    if (mode == Normal)
        unsetCursor();
    else
        setCursor(m_zoomCursor);
}

bool CUltraGraph::ToggleZoomRect() {
    if (!hasSeries())
        return false;
    // Either zoom mode goes back to Normal, so a toggle also abandons a drag in progress.
    setMouseMode(m_mouseMode == Normal ? ZoomArmed : Normal);
    m_cursorOn = false;
    // The corner lies in the margin, outside the plot, where drawOverlay() shows no cross-hair.
    // The point (0, 0) is used throughout as the hidden position.
    m_cursorPoint = QPoint(0, 0);
    m_dragFrom = m_dragTo = QPoint();
    update();
    return true;
}

QPoint CUltraGraph::plotCentre() const {
    return QPoint(m_view.plotLeft() + m_view.plotWidth() / 2, m_view.plotTop() + m_view.plotHeight() / 2);
}

bool CUltraGraph::ToggleCursor() {
    if (!hasSeries())
        return false;
    m_cursorOn = !m_cursorOn;
    setMouseMode(Normal);
    // Starts in the middle so that the cross-hair is visible at once, without a click.
    m_cursorPoint = plotCentre();
    update();
    return true;
}

void CUltraGraph::placeEdit() {
    m_edit->move(m_view.plotRight() - CUltraEdit::kWidth, m_view.plotTop());
}

bool CUltraGraph::ToggleManualLimit() {
    if (m_edit->isVisible()) {
        m_view.setManualLimit(0);
        m_edit->hide();
    } else {
        // The cast drops the fraction, so a maximum of 7.9 gives a limit of 7. A maximum below 1
        // gives 0, which the view takes as automatic. The upper bound is the largest number the
        // field can hold.
        const int limit = int(std::clamp(m_view.valueMaximum(), 0.0, 999999999.0));
        m_view.setManualLimit(limit);
        m_edit->setNumber(limit);
        placeEdit();
        m_edit->show();
    }
    Redraw(true);
    return true;
}

// An empty field or a 0 returns the axis to automatic scaling while the field stays open.
void CUltraGraph::takeEditNumber() {
    m_view.setManualLimit(m_edit->number());
    Redraw(true);
}

// Centres the window on a time and puts the cross-hair there. On failure the mouse mode is kept,
// but the cross-hair is already hidden.
bool CUltraGraph::GoTo(double time) {
    if (!hasSeries())
        return false;
    m_cursorPoint = QPoint(0, 0);
    update();
    syncGeometry();
    if (!m_view.centreOn(time))
        return false;
    setMouseMode(Normal);
    drawBody();
    // Must follow centreOn(): timeToX() counts from the left edge of the visible window, which has
    // just moved.
    m_cursorPoint = QPoint(m_view.timeToX(time), plotCentre().y());
    m_cursorOn = true;
    update();
    return true;
}

// Series indices handed out earlier become invalid. The old picture stays until the next Redraw().
void CUltraGraph::DeleteAll() {
    m_series.clear();
    m_markTimes.clear();
    m_markTips.clear();
    resetValueRange();
}

// Times and tips belong together by index. The tip list may be shorter; markToolTip() leaves out
// marks that have no tip.
void CUltraGraph::SetMarks(std::vector<double> times, QStringList tips) {
    m_markTimes = std::move(times);
    m_markTips = std::move(tips);
    Redraw(true);
}

int CUltraGraph::markAt(QPoint point) const {
    return m_view.markAt(m_markTimes, point);
}

QString CUltraGraph::markToolTip(QPoint point) const {
    const int hit = markAt(point);
    if (hit < 0)
        return QString();
    // Several alarms raised in one row stand on the same pixel: the tip names them all.
    const auto x = m_view.markX(m_markTimes[std::size_t(hit)]);
    QStringList lines;
    // A moment outside the plot has no x and so cannot equal the column of a visible mark.
    for (std::size_t i = 0; i < m_markTimes.size(); ++i)
        if (m_view.markX(m_markTimes[i]) == x && qsizetype(i) < m_markTips.size())
            lines << m_markTips[qsizetype(i)];
    return lines.join(u'\n');
}

bool CUltraGraph::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = markToolTip(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            // The event is ignored to tell Qt that no tip was shown, yet true is returned because
            // it needs no further handling here.
            event->ignore();
        } else {
            const auto x = m_view.markX(m_markTimes[std::size_t(markAt(help->pos()))]);
            // The rectangle is the mark's hit area: the tip disappears once the pointer leaves it.
            QToolTip::showText(help->globalPos(), tip, this, m_view.markHitRect(x.value_or(help->pos().x())));
        }
        return true;
    }
    return QWidget::event(event);
}

// ---------------------------------------------------------------------------------------------------
// Painting

void CUltraGraph::resizeEvent(QResizeEvent*) {
    Redraw(false);
}

void CUltraGraph::paintEvent(QPaintEvent*) {
    const qreal dpr = devicePixelRatioF();
    // Catches a changed size or pixel ratio, for instance after a move to another screen. The size
    // must be computed exactly as in drawBody(), or the comparison would fail on each paint and
    // redraw the body every time.
    if (m_body.isNull() || m_body.size() != QSize(width(), height()) * dpr ||
        m_view.clientWidth() != width() || m_view.clientHeight() != height())
        Redraw(false);
    QPainter painter(this);
    painter.drawImage(0, 0, frame());
}

// The copy shares its pixels with m_body until something is drawn on it, so the cached picture
// keeps no trace of the overlay, and a paint without overlay copies no pixels.
QImage CUltraGraph::frame() const {
    QImage image = m_body;
    if (!image.isNull())
        drawOverlay(image);
    return image;
}

void CUltraGraph::drawOverlay(QImage& image) const {
    if (m_mouseMode == ZoomDragging) {
        QRect r = QRect(m_dragFrom, m_dragTo).normalized();
        // One is added because the right and bottom edges belong to the plot: from 40 to 440 the
        // width is 400, but there are 401 columns.
        r = r.intersected(
            QRect(m_view.plotLeft(), m_view.plotTop(), m_view.plotWidth() + 1, m_view.plotHeight() + 1));
        if (r.isEmpty())
            return;
        QPainter p(&image);
        p.setBrush(Qt::NoBrush);
        // A solid frame in the background colour goes under the dotted one, so the gaps between
        // the dots stand out against the series. A one-pixel pen draws one column and row beyond
        // the rectangle, hence the adjustment by -1.
        p.setPen(QPen(toQColor(m_style.background), 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QPen(toQColor(m_style.cursor), 1, Qt::DotLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        return;
    }
    if (m_cursorOn && m_view.valid() && m_view.inPlot(m_cursorPoint.x(), m_cursorPoint.y()))
        drawCursor(image);
}

void CUltraGraph::drawCursor(QImage& image) const {
    // Cross-hair: dotted lines that exclusive-or the cursor colour into the picture, so they show on
    // any series colour and vanish cleanly.
    const qreal dpr = image.devicePixelRatio();
    // One dot in device pixels: a ratio of 2 gives lines two pixels thick, with two pixels on and
    // two off.
    const int thick = std::max(1, int(std::lround(dpr)));
    // The alpha byte is masked out, so the exclusive-or changes only red, green and blue.
    const QRgb mask = toQColor(m_style.cursor).rgb() & 0x00FFFFFF;
    auto xorPixel = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
            return;
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(py));
        line[px] ^= mask;
    };
    // xorPixel() writes raw image pixels, so widget positions are multiplied by the ratio here;
    // the painter further down does that by itself.
    const int cx = int(m_cursorPoint.x() * dpr), cy = int(m_cursorPoint.y() * dpr);
    const int left = int(m_view.plotLeft() * dpr), right = int(m_view.plotRight() * dpr);
    const int top = int(m_view.plotTop() * dpr), bottom = int(m_view.plotBottom() * dpr);
    for (int x = left; x <= right; ++x)
        if (((x - left) / thick) % 2 == 0)
            for (int t = 0; t < thick; ++t)
                xorPixel(x, cy + t);
    // The rows of the horizontal line are left out: a second exclusive-or at the crossing would
    // undo the first and leave a hole.
    for (int y = top; y <= bottom; ++y)
        if (((y - top) / thick) % 2 == 0 && (y < cy || y >= cy + thick))
            for (int t = 0; t < thick; ++t)
                xorPixel(cx + t, y);

    const double value = m_view.yToValue(m_cursorPoint.y());
    const double time = m_view.xToTime(m_cursorPoint.x());
    const QString line1 = CUltraGraphView::cursorTimeText(time);
    const QString line2 = CUltraGraphView::cursorValueText(value);
    QPainter p(&image);
    p.setFont(cursorFont());
    const QFontMetrics fm(p.font());
    // Three pixels of space on the left and right of the longer line.
    const int w = std::max(fm.horizontalAdvance(line1), fm.horizontalAdvance(line2)) + 6;
    const int h = 2 * fm.height() + 9;
    // The box stands right of and below the point and flips over where it would reach the plot's
    // edge. With the right edge at 440 and a width of 150, a point at 300 would need 460, so the
    // box starts at 140.
    const int x =
        m_cursorPoint.x() + 10 + w < m_view.plotRight() ? m_cursorPoint.x() + 10 : m_cursorPoint.x() - 10 - w;
    const int y = m_cursorPoint.y() + 10 + h < m_view.plotBottom() ? m_cursorPoint.y() + 10
                                                                   : m_cursorPoint.y() - 10 - h;
    p.setPen(QPen(toQColor(m_style.cursor), 1));
    p.setBrush(Qt::white);
    p.drawRect(x, y, w - 1, h - 1);
    p.setPen(Qt::black);
    p.drawText(QRect(x + 3, y + 3, w - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop, line1);
    p.drawText(QRect(x + 3, y + 3 + fm.height(), w - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop, line2);
}

// ---------------------------------------------------------------------------------------------------
// Mouse

void CUltraGraph::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (m_mouseMode == Normal) {
        // In Normal mode a mark takes the click for itself, and the cross-hair stays where it is.
        if (const int mark = markAt(pos); mark >= 0) {
            emit markClicked(mark);
            return;
        }
    }
    if (m_mouseMode == ZoomArmed) {
        m_mouseMode = ZoomDragging; // the press grabs the mouse until release
        m_dragFrom = m_dragTo = pos;
        m_cursorPoint = QPoint(0, 0);
    } else {
        m_cursorPoint = m_mouseMode == Normal ? pos : QPoint(0, 0);
    }
    update();
}

void CUltraGraph::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // A drag goes on while the left button is held, even together with others; the cross-hair
    // below follows only the left button alone.
    if (m_mouseMode == ZoomDragging && (event->buttons() & Qt::LeftButton)) {
        m_dragTo = pos;
        update();
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        m_cursorPoint = m_mouseMode == Normal ? pos : QPoint(0, 0);
        update();
    }
}

void CUltraGraph::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_mouseMode == ZoomDragging) {
        // Back to armed rather than Normal, so that the next drag can zoom further.
        m_mouseMode = ZoomArmed;
        m_dragTo = pos;
        const QRect r = QRect(m_dragFrom, m_dragTo).normalized();
        m_dragFrom = m_dragTo = QPoint();
        // Only the horizontal extent counts; the height of the frame has no effect. If nothing was
        // selected, a repaint is still needed to remove the frame.
        if (m_view.zoomToPixels(r.left(), r.right()))
            Redraw(true);
        else
            update();
        return;
    }
    // In Normal mode the right button hides the cross-hair without switching it off, so the next
    // left click in the plot shows it again. In armed mode it zooms out one step.
    if (event->button() == Qt::RightButton) {
        if (m_mouseMode == Normal) {
            m_cursorPoint = QPoint(0, 0);
            update();
        } else if (m_mouseMode == ZoomArmed) {
            m_cursorPoint = pos;
            ZoomOut();
        }
    }
}

void CUltraGraph::wheelEvent(QWheelEvent* event) {
    // Accepted even when nothing happens, so that a surrounding scroll area does not move.
    event->accept();
    const QPoint delta = event->angleDelta();
    // Only the sign is used below: each event is one step, however far the wheel turned.
    const int steps = delta.y() != 0 ? delta.y() : delta.x(); // some platforms turn Shift+wheel sideways
    if (steps == 0)
        return;
    const auto mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The modifiers must match exactly; a plain wheel turn or Ctrl with Shift does nothing.
    if (mods == Qt::ControlModifier)
        steps > 0 ? ZoomIn() : ZoomOut();
    else if (mods == Qt::ShiftModifier)
        steps > 0 ? ScrollLeft() : ScrollRight();
}
