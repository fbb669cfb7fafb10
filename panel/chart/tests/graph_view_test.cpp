// The chart's geometry: zoom, scroll, go-to, value limits and label texts, without a screen.
#include "chart/ui/graph_view.h"

#include "core/day_count.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A plot of 200 × 100 pixels at 96 dpi: 20 time ticks, 20 value ticks.
CUltraGraphView dayView() {
    CUltraGraphView v;
    v.setClientSize(CUltraGraphView::kMarginLeft + 200 + CUltraGraphView::kMarginRight,
                    CUltraGraphView::kMarginTop + 100 + CUltraGraphView::kMarginBottom);
    v.setTimeRange(45000.0, 45000.0 + DayCount::fromSeconds(86399));
    return v;
}

TEST(GraphView, PlotIsTheClientLessScaledMargins) {
    CUltraGraphView v = dayView();
    EXPECT_EQ(v.plotLeft(), 40);
    EXPECT_EQ(v.plotWidth(), 200);
    EXPECT_EQ(v.plotHeight(), 100);
    EXPECT_EQ(v.timeTicks(), 20);
    EXPECT_EQ(v.valueTicksAbove() + v.valueTicksBelow(), 20);
    v.setDpiScale(2.0, 1.5);
    EXPECT_EQ(v.plotLeft(), 80);
    EXPECT_EQ(v.plotTop(), 8); // 5 × 1.5 rounded
    EXPECT_EQ(v.timeTicks(), (245 - 80 - 10) / 20);
}

TEST(GraphView, ZoomInShrinksTenTicksAndResetShowsEverything) {
    CUltraGraphView v = dayView();
    const double span = v.timeMaximum() - v.timeMinimum();
    const double tick = v.timeUnitsPerTick();
    ASSERT_TRUE(v.zoomIn());
    EXPECT_DOUBLE_EQ(v.zoom(), 10 * tick);
    EXPECT_DOUBLE_EQ(v.scroll(), -5 * tick);
    // five ticks leave each side
    EXPECT_NEAR(v.leftTime(), v.timeMinimum() + 5 * tick, 1e-9);
    EXPECT_NEAR(v.rightTime(), v.timeMaximum() - 5 * tick, 1e-9);
    ASSERT_TRUE(v.zoomIn());
    EXPECT_NEAR(v.rightTime() - v.leftTime(), span / 4, 1e-9);
    ASSERT_TRUE(v.zoomReset());
    EXPECT_EQ(v.leftTime(), v.timeMinimum());
    EXPECT_EQ(v.rightTime(), v.timeMaximum());
    EXPECT_FALSE(v.zoomReset());
}

TEST(GraphView, ZoomInStopsBeforeTheWindowVanishes) {
    CUltraGraphView v = dayView();
    int steps = 0;
    while (v.zoomIn() && steps < 1000)
        ++steps;
    EXPECT_LT(steps, 1000);
    EXPECT_GT(v.rightTime(), v.leftTime());
}

TEST(GraphView, ZoomOutNeverBelowZero) {
    CUltraGraphView v = dayView();
    EXPECT_FALSE(v.zoomOut());
    v.setZoomScroll(0.1, 0.0);
    ASSERT_TRUE(v.zoomOut()); // step of 10 ticks is far more than 0.1 day
    EXPECT_EQ(v.zoom(), 0.0);
    EXPECT_EQ(v.scroll(), 0.0);
}

TEST(GraphView, ScrollStaysWithinWhatZoomHid) {
    CUltraGraphView v = dayView();
    EXPECT_FALSE(v.scrollLeft()); // nothing hidden
    EXPECT_FALSE(v.scrollRight());
    v.setZoomScroll(0.5, -0.5); // left edge on the time minimum
    EXPECT_FALSE(v.scrollLeft());
    const double step = 10 * v.timeUnitsPerTick();
    ASSERT_TRUE(v.scrollRight());
    EXPECT_DOUBLE_EQ(v.scroll(), -0.5 + step);
    ASSERT_TRUE(v.scrollLeft());
    EXPECT_NEAR(v.scroll(), -0.5, 1e-9);
    // the last step left is cut to what remains
    v.setZoomScroll(0.5, -0.5 + step / 4);
    ASSERT_TRUE(v.scrollLeft());
    EXPECT_NEAR(v.leftTime(), v.timeMinimum(), 1e-12);
    // right: past the time maximum by up to the zoom, then no further
    while (v.scrollRight()) {
    }
    EXPECT_NEAR(v.scroll(), 0.5, 1e-12);
    EXPECT_NEAR(v.rightTime(), v.timeMaximum() + 0.5, 1e-12);
}

TEST(GraphView, ZoomRectangleSelectsExactlyItsTimes) {
    CUltraGraphView v = dayView();
    const double a = v.xToTime(90), b = v.xToTime(140);
    ASSERT_TRUE(v.zoomToPixels(140, 90)); // corners in either order
    EXPECT_NEAR(v.leftTime(), a, 1e-9);
    EXPECT_NEAR(v.rightTime(), b, 1e-9);
    EXPECT_FALSE(v.zoomToPixels(100, 100));
    EXPECT_FALSE(v.zoomToPixels(0, 30)); // left of the plot: clipped to nothing
}

TEST(GraphView, GoToCentresInsideTheRangeOnly) {
    CUltraGraphView v = dayView();
    v.setZoomScroll(0.75, -0.2);
    const double t = v.timeMinimum() + 0.6;
    ASSERT_TRUE(v.centreOn(t));
    EXPECT_NEAR(v.timeToX(t), v.plotLeft() + v.plotWidth() / 2, 1);
    const double zoom = v.zoom(), scroll = v.scroll();
    EXPECT_FALSE(v.centreOn(v.timeMinimum() - 0.001));
    EXPECT_FALSE(v.centreOn(v.timeMaximum() + 0.001));
    EXPECT_EQ(v.zoom(), zoom);
    EXPECT_EQ(v.scroll(), scroll);
    EXPECT_TRUE(v.centreOn(v.timeMaximum()));
}

TEST(GraphView, AlarmMarksFollowZoomAndScroll) {
    CUltraGraphView v = dayView();
    const double noon = v.timeMinimum() + 0.5, early = v.timeMinimum() + 0.1, late = v.timeMinimum() + 0.9;
    const auto at = [&](double t) { return v.markX(t).value_or(-1); };
    EXPECT_EQ(at(noon), v.timeToX(noon));
    EXPECT_NEAR(at(noon), v.plotLeft() + 100, 1);
    EXPECT_EQ(at(v.timeMinimum()), v.plotLeft());
    EXPECT_EQ(at(v.timeMinimum() - 0.01), -1); // outside the window
    const QRect line = v.markRect(at(noon));
    EXPECT_EQ(line.bottom() + 1, v.plotBottom()); // standing on the plot's bottom edge
    EXPECT_EQ(line.height(), CUltraGraphView::kMarkHeight);
    EXPECT_EQ(line.width(), CUltraGraphView::kMarkWidth);

    // Zooming in twice keeps noon in the middle, spreads the others out and drops them at the edges.
    v.zoomIn();
    v.zoomIn();
    EXPECT_EQ(at(noon), v.timeToX(noon));
    EXPECT_NEAR(at(noon), v.plotLeft() + 100, 1);
    EXPECT_EQ(at(early), -1);
    EXPECT_EQ(at(late), -1);
    const double quarter = v.timeMinimum() + 0.4;
    EXPECT_NEAR(at(quarter), v.plotLeft() + 100 - 0.1 / (v.rightTime() - v.leftTime()) * 200, 1.5);
    // Scrolling right moves the marks left by the scrolled time.
    const int before = at(noon);
    const double left = v.leftTime();
    ASSERT_TRUE(v.scrollRight());
    EXPECT_NEAR(at(noon), before - (v.leftTime() - left) / v.timeUnitsPerTick() * v.pixelsPerTimeTick(), 1);
    ASSERT_TRUE(v.zoomReset());
    EXPECT_NEAR(at(early), v.plotLeft() + 20, 1);

    // Hits: within a few pixels of the line; the nearest of close marks wins.
    const std::vector<double> marks{early, noon, noon + 2.0 / 200 * (v.rightTime() - v.leftTime())};
    const int x = at(noon);
    EXPECT_EQ(v.markAt(marks, QPoint(x, v.plotBottom() - 2)), 1);
    EXPECT_EQ(v.markAt(marks, QPoint(x + 2, v.plotBottom() - 2)), 2);
    EXPECT_EQ(v.markAt(marks, QPoint(v.markHitRect(x).left(), v.plotBottom() - 2)), 1);
    EXPECT_EQ(v.markAt(marks, QPoint(v.markHitRect(x).left() - 1, v.plotBottom() - 2)), -1);
    EXPECT_EQ(v.markAt(marks, QPoint(x, v.plotBottom() - 40)), -1); // above the mark
    EXPECT_EQ(v.markAt(marks, QPoint(at(early), v.plotBottom())), 0);
}

TEST(GraphView, ValueLabelsAtTheTenthTicks) {
    struct Case {
        double half;      // value range -half … +half over 20 ticks
        const char* up;   // label of the 10th tick above zero
        const char* down; // and below
    };
    for (const Case& c : {Case{15.0, "15.0", "-15.0"}, Case{0.5, "0.500", "-0.500"}}) {
        CUltraGraphView v = dayView();
        v.setValueRange(-c.half, c.half);
        ASSERT_EQ(v.valueTicksAbove(), 10);
        ASSERT_EQ(v.valueTicksBelow(), 10);
        EXPECT_EQ(CUltraGraphView::valueLabel(10 * v.valueUnitsPerTick()), c.up);
        EXPECT_EQ(CUltraGraphView::valueLabel(-(10 * v.valueUnitsPerTick())), c.down);
    }
    EXPECT_EQ(CUltraGraphView::valueLabel(9.0), "9.000"); // "above 9" is strict
}

TEST(GraphView, ManualLimitCapsTheValueAxis) {
    CUltraGraphView v = dayView();
    v.setValueRange(0.0, 80.0);
    v.setManualLimit(50);
    EXPECT_EQ(v.shownValueMaximum(), 50.0);
    EXPECT_DOUBLE_EQ(v.valueUnitsPerTick(), 50.0 / 20);
    EXPECT_EQ(v.valueToY(80.0), v.plotTop()); // drawn on the top edge
    EXPECT_EQ(v.valueToY(50.0), v.plotTop());
    EXPECT_EQ(v.valueToY(-1.0), v.plotBottom());
    v.setManualLimit(0);
    EXPECT_EQ(v.shownValueMaximum(), 80.0);
}

TEST(GraphView, TimeLabelsStayUnderThePlot) {
    CUltraGraphView v = dayView();
    const auto atLeft = v.timeLabelPlace(v.plotLeft(), 60, 30);
    EXPECT_EQ(atLeft.rect.left(), v.plotLeft());
    EXPECT_EQ(atLeft.align, Qt::AlignLeft);
    EXPECT_EQ(atLeft.rect.top(), v.plotBottom() + 3);
    const auto atRight = v.timeLabelPlace(v.plotRight(), 60, 30);
    EXPECT_EQ(atRight.rect.left() + 60, v.plotRight());
    EXPECT_EQ(atRight.align, Qt::AlignRight);
    const auto middle = v.timeLabelPlace(140, 60, 30);
    EXPECT_EQ(middle.rect.left(), 110);
    EXPECT_EQ(middle.align, Qt::AlignHCenter);
}

TEST(GraphView, LabelTexts) {
    double t = 0;
    ASSERT_TRUE(DayCount::fromFields({2024, 3, 7, 9, 5, 3}, &t));
    EXPECT_EQ(CUltraGraphView::timeLabel(t), "09:05:03\n7.3.2024");
    EXPECT_EQ(CUltraGraphView::cursorTimeText(t), "X: 09:05:03 7.3.2024");
    EXPECT_EQ(CUltraGraphView::cursorValueText(12.345), "Y: 12.3");
    // a label left of 6:00 on 1 January 1900 shows that moment
    CUltraGraphView v = dayView();
    v.setTimeRange(0.0, 1.0);
    v.setZoomScroll(0.0, -10.0);
    EXPECT_EQ(v.timeLabelValue(0), CUltraGraphView::kEarliestLabelTime);
}

TEST(GraphView, PixelMappingRoundsTimeUpAndClampsValues) {
    CUltraGraphView v = dayView();
    v.setValueRange(0.0, 100.0);
    EXPECT_EQ(v.timeToX(v.leftTime()), v.plotLeft());
    EXPECT_EQ(v.timeToX(v.leftTime() + 1e-7), v.plotLeft() + 1); // a fraction goes to the next pixel
    EXPECT_EQ(v.valueToY(1e300), v.plotTop());
    EXPECT_EQ(v.valueToY(-1e300), v.plotBottom());
    EXPECT_EQ(v.valueToY(0.0), v.zeroY());
}

// A column's end time is the very last time mapped into it: the next representable time already
// falls in a later column. Over plot widths that do not divide the span, zoom steps and scrolls
// that leave the window at fractional times, and a span of a few seconds.
TEST(GraphView, ColumnEndTimeIsTheLastTimeInTheColumn) {
    for (const int width : {200, 333, 1057}) {
        for (const double span : {DayCount::fromSeconds(86399), DayCount::fromSeconds(7)}) {
            CUltraGraphView v;
            v.setClientSize(CUltraGraphView::kMarginLeft + width + CUltraGraphView::kMarginRight, 140);
            v.setTimeRange(45000.0, 45000.0 + span);
            for (int step = 0; step < 12; ++step) {
                for (int x = v.plotLeft() - 1; x <= v.plotRight(); ++x) {
                    const double end = v.columnEndTime(x);
                    ASSERT_LE(v.timeToX(end), x) << width << " px, step " << step << ", column " << x;
                    ASSERT_GT(v.timeToX(std::nextafter(end, 1e300)), x)
                        << width << " px, step " << step << ", column " << x;
                }
                v.zoomIn();
                if (step % 3 == 1)
                    v.scrollRight();
            }
        }
    }
}

} // namespace
