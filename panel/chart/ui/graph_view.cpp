/*
 * Keeps the geometry of a chart's plot area: where the plot lies in the client area, how times and
 * values map to pixels, and which part of the time range is in view. The setters store an input
 * and go through recompute, which derives the tick counts, the scales and m_valid for the
 * mappings, zoom moves and label places to read. The window is held as two amounts: zoom is how
 * much time is cut from the full range, and zoom plus scroll is how far the left edge lies after
 * the time minimum. Zoom and scroll moves return false when they refuse a request.
 */
#include "chart/ui/graph_view.h"

#include "core/day_count.h"

#include <algorithm>
#include <cmath>
#include <limits>

// A scale that is zero, negative or NaN fails the comparison and becomes 1. The unchanged client
// size is then set again because the margins depend on the scale.
void CUltraGraphView::setDpiScale(double sx, double sy) {
    m_sx = sx > 0.0 ? sx : 1.0;
    m_sy = sy > 0.0 ? sy : 1.0;
    setClientSize(m_clientW, m_clientH);
}

// The result is at least 1 even for a zero length, so recompute can divide by a scaled tick
// spacing.
int CUltraGraphView::scaledX(int len) const {
    return std::max(1, int(std::lround(len * m_sx)));
}
int CUltraGraphView::scaledY(int len) const {
    return std::max(1, int(std::lround(len * m_sy)));
}

void CUltraGraphView::setClientSize(int width, int height) {
    m_clientW = std::max(0, width);
    m_clientH = std::max(0, height);
    // The left margin widens when the value labels need more room than the default margin gives.
    m_plotLeft = std::max(scaledX(kMarginLeft), m_labelWidth + scaledX(kLabelGap) + 1);
    m_plotTop = scaledY(kMarginTop);
    // In a client area smaller than its margins the right and bottom edges collapse onto the left
    // and top ones, so the plot never gets a negative size.
    m_plotRight = std::max(m_plotLeft, m_clientW - scaledX(kMarginRight));
    m_plotBottom = std::max(m_plotTop, m_clientH - scaledY(kMarginBottom));
    recompute();
}

void CUltraGraphView::setValueLabelWidth(int width) {
    width = std::max(0, width);
    if (width == m_labelWidth)
        return;
    m_labelWidth = width;
    setClientSize(m_clientW, m_clientH);
}

std::vector<QString> CUltraGraphView::possibleValueLabels() const {
    // Labels never exceed the axis ends in magnitude; below 10 they carry three decimals, so the
    // longest of those is a candidate whenever the axis reaches past it.
    const double top = shownValueMaximum();
    std::vector<QString> labels{QStringLiteral("0.0 "), valueLabel(top), valueLabel(m_valueMin)};
    if (top > 9.0)
        labels.push_back(valueLabel(9.999));
    if (m_valueMin < -9.0)
        labels.push_back(valueLabel(-9.999));
    return labels;
}

// All four edges count as inside, matching markX, which accepts the right edge's column too.
bool CUltraGraphView::inPlot(int x, int y) const {
    return x >= m_plotLeft && x <= m_plotRight && y >= m_plotTop && y <= m_plotBottom;
}

void CUltraGraphView::setValueRange(double minimum, double maximum) {
    m_valueMin = minimum;
    m_valueMax = maximum;
    recompute();
}

void CUltraGraphView::setManualLimit(int limit) {
    m_manualLimit = std::max(0, limit);
    recompute();
}

// A manual limit of 0 means none; setManualLimit turns negative limits into 0.
double CUltraGraphView::shownValueMaximum() const {
    return m_manualLimit > 0 ? m_manualLimit : m_valueMax;
}

// Zoom and scroll are kept, so they apply to the new range as they stand.
void CUltraGraphView::setTimeRange(double minimum, double maximum) {
    m_timeMin = std::max(minimum, kEarliestTime);
    m_timeMax = std::max(maximum, kEarliestTime);
    recompute();
}

void CUltraGraphView::setZoomScroll(double zoom, double scroll) {
    m_zoom = zoom;
    m_scroll = scroll;
    recompute();
}

// Must run after any change to the inputs. The derived values are cleared first, so an early
// return leaves zero scales and m_valid false; callers that divide by a scale have to check
// validity before.
void CUltraGraphView::recompute() {
    m_valid = false;
    m_left = leftTime();
    m_ticksAbove = m_ticksBelow = m_timeTicks = 0;
    m_pxPerValueTick = m_pxPerTimeTick = m_valuePerTick = m_timePerTick = 0.0;
    const double valueSpan = shownValueMaximum() - m_valueMin;
    const int height = plotHeight();
    const int width = plotWidth();
    // Written as a negation so that a NaN span is refused along with zero and negative ones.
    if (!(valueSpan > 0.0) || !std::isfinite(valueSpan)) {
        m_zeroY = m_plotBottom;
        return;
    }
    // Row of value 0, measured up from the bottom: with a height of 300 and values from -50 to 100
    // it lies 300 * 50 / 150 = 100 rows above the bottom.
    m_zeroY = m_plotBottom - truncate(height * std::fabs(m_valueMin) / valueSpan);
    const int valueStep = scaledY(kValueTickSpacing);
    m_ticksAbove = std::max(0, (m_zeroY - m_plotTop) / valueStep);
    m_ticksBelow = std::max(0, (m_plotBottom - m_zeroY) / valueStep);
    m_timeTicks = width / scaledX(kTimeTickSpacing);
    const int valueTicks = m_ticksAbove + m_ticksBelow;
    if (valueTicks < 1 || m_timeTicks < 1)
        return;
    m_valid = true;
    // The whole ticks are stretched to fill the plot. Pixels per tick over value per tick is
    // always height / valueSpan, so the tick count cancels out of the mappings; the time scale
    // works the same way.
    m_pxPerValueTick = double(height) / valueTicks;
    m_pxPerTimeTick = double(width) / m_timeTicks;
    m_valuePerTick = valueSpan / valueTicks;
    m_timePerTick = (rightTime() - leftTime()) / m_timeTicks;
}

double CUltraGraphView::xToTime(int x) const {
    if (!m_valid)
        return leftTime();
    return leftTime() + (x - m_plotLeft) / m_pxPerTimeTick * m_timePerTick;
}

// Finds the last representable time that timeToX still places at or left of column x, by testing
// timeToX itself so that rounding cannot make the two disagree.
double CUltraGraphView::columnEndTime(int x) const {
    if (!canPlacePoints())
        return m_left;
    // timeToX never falls as the time grows (each step of its arithmetic is monotonic), so the
    // times it places at or left of x are all those up to one boundary. The boundary lies within a
    // few units in the last place of the estimate: gallop outwards from there, then halve.
    const auto inside = [&](double t) { return timeToX(t) <= x; };
    const double estimate = m_left + (x - m_plotLeft) / m_pxPerTimeTick * m_timePerTick;
    double lo = estimate, hi = estimate; // inside(lo), !inside(hi)
    // About one unit in the last place of the estimate, so the first step already changes it;
    // m_timePerTick keeps the step above zero when the estimate is 0.
    double step = std::max(std::fabs(estimate), m_timePerTick) * std::numeric_limits<double>::epsilon();
    if (inside(estimate)) {
        for (hi = lo + step; inside(hi) && std::isfinite(hi); step *= 2.0, hi = lo + step)
            lo = hi;
    } else {
        for (lo = hi - step; !inside(lo) && std::isfinite(lo); step *= 2.0, lo = hi - step)
            hi = lo;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return lo;
    // lo stays inside and hi outside. Once they are neighbouring doubles, mid rounds onto one of
    // them and lo is the answer.
    for (;;) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi)
            return lo;
        (inside(mid) ? lo : hi) = mid;
    }
}

double CUltraGraphView::yToValue(int y) const {
    if (!m_valid)
        return 0.0;
    return (m_zeroY - y) / m_pxPerValueTick * m_valuePerTick;
}

bool CUltraGraphView::zoomIn() {
    const double step = kLabelEvery * m_timePerTick;
    // Refuses once the visible time is no longer than one step, which would leave an empty window.
    if (!(std::fabs(m_timeMax - m_timeMin) - m_zoom > step))
        return false;
    // The left edge lies at zoom plus scroll, so taking part of the step off scroll makes both
    // edges close in instead of the left one alone.
    setZoomScroll(m_zoom + step, m_scroll - kLabelEvery / 2 * m_timePerTick);
    return true;
}

bool CUltraGraphView::zoomOut() {
    if (m_zoom == 0.0)
        return false;
    const double step = kLabelEvery * m_timePerTick;
    const double scroll = m_scroll != 0.0 ? m_scroll + kLabelEvery / 2 * m_timePerTick : m_scroll;
    // The clamp lands on exactly 0.0, the value that the equality tests here and in the scroll
    // moves take as not zoomed.
    setZoomScroll(std::max(0.0, m_zoom - step), scroll);
    return true;
}

bool CUltraGraphView::zoomReset() {
    // A go-to without zoom leaves only a scroll behind; reset brings back the full window then too.
    if (m_zoom == 0.0 && m_scroll == 0.0)
        return false;
    setZoomScroll(0.0, 0.0);
    return true;
}

bool CUltraGraphView::scrollLeft() {
    if (m_zoom == 0.0)
        return false;
    const double room = m_zoom + m_scroll; // distance of the left edge from the time minimum
    if (room <= 0.0)
        return false;
    const double step = kLabelEvery * m_timePerTick;
    // The last step is cut to the room left, so the left edge stops at the time minimum: with room
    // 3 and step 10 it moves by 3.
    setZoomScroll(m_zoom, m_scroll - std::min(step, room));
    return true;
}

bool CUltraGraphView::scrollRight() {
    if (m_zoom == 0.0)
        return false;
    const double room = m_zoom - m_scroll;
    if (room <= 0.0)
        return false;
    const double step = kLabelEvery * m_timePerTick;
    setZoomScroll(m_zoom, m_scroll + std::min(step, room));
    return true;
}

// The pixels may come in either order and are clamped to the plot; a selection of no width is
// refused. For a range of 100 seen in full, a selection from 20 to 60 gives zoom 100 - 40 = 60 and
// scroll 20 - 60 = -40, so the left edge is at 60 - 40 = 20.
bool CUltraGraphView::zoomToPixels(int x1, int x2) {
    if (!m_valid)
        return false;
    const int left = std::clamp(std::min(x1, x2), m_plotLeft, m_plotRight);
    const int right = std::clamp(std::max(x1, x2), m_plotLeft, m_plotRight);
    const double a = m_zoom + m_scroll + (left - m_plotLeft) / m_pxPerTimeTick * m_timePerTick;
    const double b = m_zoom + m_scroll + (right - m_plotLeft) / m_pxPerTimeTick * m_timePerTick;
    if (!(b > a))
        return false;
    const double zoom = (m_timeMax - m_timeMin) - (b - a);
    setZoomScroll(zoom, a - zoom);
    return true;
}

// Keeps the zoom and moves only the scroll. A time near either end of the range is centred as
// well, so the window may reach past the range; a NaN time fails the comparison and is refused.
bool CUltraGraphView::centreOn(double time) {
    if (!(time >= m_timeMin && time <= m_timeMax) || !m_valid)
        return false;
    const int halfWidth = plotWidth() / 2;
    setZoomScroll(m_zoom, time - m_timeMin - m_zoom - halfWidth / m_pxPerTimeTick * m_timePerTick);
    return true;
}

// The switch goes by magnitude and lies strictly above 9: 9 gives "9.000", 9.5 gives "9.5" and
// -12.34 gives "-12.3".
QString CUltraGraphView::valueLabel(double value) {
    return QString::asprintf(std::fabs(value) > 9.0 ? "%.1f" : "%.3f", value);
}

QString CUltraGraphView::timeLabel(double time) {
    const DayCount::Fields f = DayCount::split(time);
    return QString::asprintf("%.2d:%.2d:%.2d\n%d.%d.%d", f.hour, f.minute, f.second, f.day, f.month, f.year);
}

QString CUltraGraphView::cursorTimeText(double time) {
    const DayCount::Fields f = DayCount::split(time);
    return QString::asprintf("X: %.2d:%.2d:%.2d %d.%d.%d", f.hour, f.minute, f.second, f.day, f.month,
                             f.year);
}

QString CUltraGraphView::cursorValueText(double value) {
    return QString::asprintf("Y: %.1f", value);
}

double CUltraGraphView::timeLabelValue(int tick) const {
    return std::max(leftTime() + tick * m_timePerTick, kEarliestLabelTime);
}

// Centres the label under its tick, then pushes it back inside the plot's sides, with the text
// aligned to the side it was pushed against. With the plot's left at 50, a label 40 wide for a
// tick at 52 would start at 32 and is moved to 50.
CUltraGraphView::LabelPlace CUltraGraphView::timeLabelPlace(int tickX, int width, int height) const {
    LabelPlace place{QRect(tickX - width / 2, m_plotBottom + scaledY(kLabelGap), width, height),
                     Qt::AlignHCenter};
    if (place.rect.left() < m_plotLeft) {
        place.rect.moveLeft(m_plotLeft);
        place.align = Qt::AlignLeft;
    } else if (place.rect.left() + width > m_plotRight) {
        place.rect.moveLeft(m_plotRight - width);
        place.align = Qt::AlignRight;
    }
    return place;
}

QRect CUltraGraphView::valueLabelRect(int tickY, int width, int height) const {
    const int right = m_plotLeft - scaledX(kLabelGap);
    int top = tickY - height / 2;
    top = std::min(top, m_plotBottom - height);
    // Applied after the bottom limit, so in a plot lower than the label the top edge wins.
    top = std::max(top, m_plotTop);
    return QRect(right - width, top, width, height);
}

// Drawing and hit testing both take the column from here, so a mark that is not drawn cannot be
// hit.
std::optional<int> CUltraGraphView::markX(double time) const {
    if (!canPlacePoints() || !std::isfinite(time))
        return std::nullopt;
    const int x = timeToX(time);
    if (x < m_plotLeft || x > m_plotRight)
        return std::nullopt;
    return x;
}

QRect CUltraGraphView::markRect(int x) const {
    const int width = scaledX(kMarkWidth);
    // A mark is never taller than the plot, yet keeps at least one row when the plot has no
    // height.
    const int height = std::min(scaledY(kMarkHeight), std::max(1, plotHeight()));
    return QRect(x - width / 2, m_plotBottom - height, width, height);
}

QRect CUltraGraphView::markHitRect(int x) const {
    const int slackX = scaledX(kMarkHitSlack), slackY = scaledY(kMarkHitSlack);
    return markRect(x).adjusted(-slackX, -slackY, slackX, slackY);
}

// Returns the index of the mark nearest in x among those whose hit rectangle holds the point, or
// -1. The strict comparison lets the earlier index win a tie: for marks at 100 and 104 that both
// hold a point at x 102, the first is returned.
int CUltraGraphView::markAt(const std::vector<double>& times, QPoint point) const {
    int best = -1;
    int bestDistance = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const auto x = markX(times[i]);
        if (!x || !markHitRect(*x).contains(point))
            continue;
        const int distance = std::abs(*x - point.x());
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}
