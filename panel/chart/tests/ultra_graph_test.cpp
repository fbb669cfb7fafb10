// CUltraGraph as a widget: operations without series, go-to, mouse, wheel and the manual limit edit.
#include "chart/ui/ultra_edit.h"
#include "chart/ui/ultra_graph.h"

#include "core/day_count.h"

#include "core/colorref.h"
#include "core/settings.h"

#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// Times are day numbers whose fraction is the time of day: kDay + 0.25 is six hours after
// midnight.
constexpr double kDay = 45000.0;

// Gives every test a shown chart of a fixed size, because the tests below work with pixel
// positions. The chart starts without series; tests that need data call fillDay() first.
class UltraGraphTest : public ::testing::Test {
  protected:
    void SetUp() override {
        graph.resize(645, 340); // plot 600 × 300: 60 time ticks
        graph.show();
    }
    // One series with a point a minute over one day. The values run from 0 to 79 and start again
    // (i = 79 gives 79, i = 80 gives 0), so the maximum is 79, which the manual limit test relies
    // on.
    void fillDay() {
        graph.AddSeries(0xFF0000, 1);
        // The range ends one second before the next midnight, so kDay + 2.0 lies outside it.
        graph.SetTimeRange(kDay, kDay + DayCount::fromSeconds(86399));
        for (int i = 0; i < 1440; ++i)
            graph.AddPoint(0, {kDay + i / 1440.0, double(i % 80)});
        graph.RecalcRange(true);
    }
    void wheel(int delta, Qt::KeyboardModifiers mods) {
        const QPointF pos(200, 100);
        // Only the vertical angle delta is filled in; 120 is one notch of an ordinary wheel.
        // sendEvent() delivers at once, so the caller can check the view right after.
        QWheelEvent e(pos, graph.mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&graph, &e);
    }

    // Declared before `graph`, whose initialiser takes it.
    CSettings settings;
    CUltraGraph graph{settings};
};

TEST_F(UltraGraphTest, WithoutSeriesTheViewCommandsFail) {
    EXPECT_FALSE(graph.ZoomIn());
    EXPECT_FALSE(graph.ZoomOut());
    EXPECT_FALSE(graph.ZoomReset());
    EXPECT_FALSE(graph.ScrollLeft());
    EXPECT_FALSE(graph.ScrollRight());
    EXPECT_FALSE(graph.ToggleCursor());
    EXPECT_FALSE(graph.ToggleZoomRect());
    EXPECT_FALSE(graph.GoTo(kDay));
    // There is no series 0 to add to, so -1 comes back instead of a point index.
    EXPECT_EQ(graph.AddPoint(0, {kDay, 1.0}), -1);
}

TEST_F(UltraGraphTest, PointsWidenTheValueRangeAndClearAllResetsIt) {
    graph.AddSeries(0xFF, 1);
    // The return value is the index of the new point in its series: 0, then 1. The NaN is refused
    // with -1 and leaves the range at -7 to 30.
    EXPECT_EQ(graph.AddPoint(0, {kDay, -7.0}), 0);
    EXPECT_EQ(graph.AddPoint(0, {kDay, 30.0}), 1);
    EXPECT_EQ(graph.AddPoint(0, {kDay, std::nan("")}), -1);
    EXPECT_EQ(graph.view().valueMinimum(), -7.0);
    EXPECT_EQ(graph.view().valueMaximum(), 30.0);
    graph.ClearSeries(0);
    EXPECT_EQ(graph.view().valueMaximum(), 30.0); // the range stays
    // The recalculation looks at the points that are left; with none, the maximum falls back to 1.
    graph.RecalcRange(false);
    EXPECT_EQ(graph.view().valueMaximum(), 1.0);
    graph.AddPoint(0, {kDay, 5.0});
    graph.ClearAll();
    // ClearAll() drops the points but keeps the series, which is why series(0) can still be asked.
    EXPECT_EQ(graph.series(0).points().size(), 0u);
    EXPECT_EQ(graph.view().valueMinimum(), 0.0);
    EXPECT_EQ(graph.view().valueMaximum(), 1.0);
}

TEST_F(UltraGraphTest, GoToPutsTheCursorOnTheTime) {
    fillDay();
    const double t = kDay + 0.25;
    ASSERT_TRUE(graph.GoTo(t));
    EXPECT_TRUE(graph.cursorOn());
    // GoTo() moves the window so that the time sits in the middle of the plot, and the cursor goes
    // there too; one pixel is allowed for rounding.
    EXPECT_NEAR(graph.cursorPoint().x(), graph.view().plotLeft() + graph.view().plotWidth() / 2, 1);
    EXPECT_NEAR(graph.view().xToTime(graph.cursorPoint().x()), t, graph.view().timeUnitsPerTick());
    // Two days after the start is beyond the data's range, so the call fails and hides the cursor
    // but must not move the window.
    EXPECT_FALSE(graph.GoTo(kDay + 2.0));
    EXPECT_EQ(graph.cursorPoint(), QPoint(0, 0)); // cleared, window unchanged
    EXPECT_NEAR(graph.view().xToTime(graph.view().plotLeft() + graph.view().plotWidth() / 2), t, 1e-3);
}

TEST_F(UltraGraphTest, CursorIsAnOverlayThatLeavesTheBodyAlone) {
    fillDay();
    // body() is the chart without the cursor, frame() is what is shown. With the cursor off they
    // are equal, and switching it off again must bring that back without a trace.
    EXPECT_EQ(graph.frame(), graph.body());
    ASSERT_TRUE(graph.ToggleCursor());
    const QImage withCursor = graph.frame();
    EXPECT_NE(withCursor, graph.body());
    ASSERT_TRUE(graph.ToggleCursor());
    EXPECT_EQ(graph.frame(), graph.body());
}

TEST_F(UltraGraphTest, WheelZoomsWithCtrlAndScrollsWithShift) {
    fillDay();
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(graph.view().zoom(), 0.0);
    wheel(120, Qt::ControlModifier);
    const double zoomed = graph.view().zoom();
    EXPECT_GT(zoomed, 0.0);
    wheel(120, Qt::ControlModifier | Qt::ShiftModifier); // both keys: nothing
    EXPECT_EQ(graph.view().zoom(), zoomed);
    const double scroll = graph.view().scroll();
    // A positive delta scrolls towards earlier times, a negative one towards later times.
    wheel(120, Qt::ShiftModifier);
    const double scrolledLeft = graph.view().scroll();
    EXPECT_LT(scrolledLeft, scroll);
    wheel(-120, Qt::ShiftModifier);
    EXPECT_GT(graph.view().scroll(), scrolledLeft);
    wheel(-120, Qt::ControlModifier);
    EXPECT_LT(graph.view().zoom(), zoomed);
}

TEST_F(UltraGraphTest, DraggedRectangleZoomsToItsTimes) {
    fillDay();
    ASSERT_TRUE(graph.ToggleZoomRect());
    EXPECT_EQ(graph.mouseMode(), CUltraGraph::ZoomArmed);
    const int x1 = 140, x2 = 340;
    // Read before the drag: the zoom changes which time a column stands for, so the same call
    // afterwards would give other values.
    const double a = graph.view().xToTime(x1), b = graph.view().xToTime(x2);
    QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(x1, 50));
    EXPECT_EQ(graph.mouseMode(), CUltraGraph::ZoomDragging);
    // Built by hand because a move has no button of its own (NoButton), while the held left button
    // has to appear among the pressed ones.
    QMouseEvent move(QEvent::MouseMove, QPointF(x2, 150), graph.mapToGlobal(QPointF(x2, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&graph, &move);
    QTest::mouseRelease(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(x2, 150));
    EXPECT_EQ(graph.mouseMode(), CUltraGraph::ZoomArmed); // stays armed
    // The tolerance is in days: 1e-9 is about 0.09 ms, so the window edges must be the dragged
    // times themselves and not rounded to a tick.
    EXPECT_NEAR(graph.view().leftTime(), a, 1e-9);
    EXPECT_NEAR(graph.view().rightTime(), b, 1e-9);
    // right button in armed mode zooms out
    const double zoom = graph.view().zoom();
    QTest::mouseClick(&graph, Qt::RightButton, Qt::NoModifier, QPoint(200, 100));
    EXPECT_LT(graph.view().zoom(), zoom);
    ASSERT_TRUE(graph.ToggleZoomRect());
    EXPECT_EQ(graph.mouseMode(), CUltraGraph::Normal);
}

TEST_F(UltraGraphTest, LeftButtonMovesTheCursorAndRightReleaseHidesIt) {
    fillDay();
    graph.ToggleCursor();
    QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(300, 120));
    // Checked before the release: the press alone moves the cursor.
    EXPECT_EQ(graph.cursorPoint(), QPoint(300, 120));
    QTest::mouseRelease(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(300, 120));
    QTest::mouseClick(&graph, Qt::RightButton, Qt::NoModifier, QPoint(300, 120));
    // A hidden cursor reads as the point (0, 0).
    EXPECT_EQ(graph.cursorPoint(), QPoint(0, 0));
}

TEST_F(UltraGraphTest, ManualLimitEdit) {
    fillDay(); // values up to 79
    CUltraEdit* edit = graph.numberEdit();
    // Switching the limit on fills the field with the current maximum, 79, and makes that the
    // limit.
    ASSERT_TRUE(graph.ToggleManualLimit());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->text(), "79");
    EXPECT_EQ(graph.view().manualLimit(), 79);
    // QRect::right() is left + width - 1, the last column inside, so the + 1 gives the edge that
    // must meet the plot's right side.
    EXPECT_EQ(edit->geometry().right() + 1, graph.view().plotRight());
    EXPECT_EQ(edit->geometry().top(), graph.view().plotTop());

    edit->clear();
    // Only the digits get through; the letter, the minus and the point are dropped.
    QTest::keyClicks(edit, "4a5-.");
    EXPECT_EQ(edit->text(), "45");
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete); // ignored
    EXPECT_EQ(edit->text(), "45");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier); // no pasting
    EXPECT_EQ(edit->text(), "45");
    // Return hands the number to the view: the shown maximum drops to 45 although the points still
    // reach 79.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(graph.view().manualLimit(), 45);
    EXPECT_EQ(graph.view().shownValueMaximum(), 45.0);

    // Two presses for the two digits of 45. The limit 0 that the empty field gives stands for no
    // manual limit.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return); // empty: back to the automatic maximum
    EXPECT_EQ(graph.view().manualLimit(), 0);
    EXPECT_EQ(graph.view().shownValueMaximum(), 79.0);

    // Switching off returns true as well: the result says that the command worked, not which state
    // it led to.
    ASSERT_TRUE(graph.ToggleManualLimit());
    EXPECT_FALSE(edit->isVisible());
}

TEST_F(UltraGraphTest, AlarmMarksAreDrawnNamedAndClickable) {
    fillDay();
    const double t1 = kDay + 0.25, t2 = kDay + 0.75;
    // The last two marks share one time and so one place on the plot, which the tooltip and click
    // checks below use.
    graph.SetMarks({t1, t2, t2}, {"AP^ one", "APd two", "Ai^ three"});
    // A reference, so that markX() and markRect() follow the go-to and zoom further down.
    const CUltraGraphView& v = graph.view();
    // Dereferencing needs the times to lie in the shown window; before zooming that is the whole
    // day.
    const int x1 = *v.markX(t1), x2 = *v.markX(t2);
    const QColor amber = toQColor(CUltraGraphRenderer::markColour(settings.db_grp_color_bk));
    const QRect r = v.markRect(x1);
    // The centre of the mark has its colour, and three pixels above its top the background shows
    // again.
    EXPECT_EQ(graph.body().pixelColor(r.center()), amber);
    EXPECT_EQ(graph.body().pixelColor(r.center().x(), r.top() - 3),
              toQColor(settings.db_grp_color_bk.load()));

    EXPECT_EQ(graph.markToolTip(QPoint(x1, v.plotBottom() - 3)), "AP^ one");
    // Marks in the same place are all named, one to a line, in the order they were given.
    EXPECT_EQ(graph.markToolTip(QPoint(x2, v.plotBottom() - 3)), "APd two\nAi^ three");
    EXPECT_EQ(graph.markToolTip(QPoint((x1 + x2) / 2, v.plotBottom() - 3)), "");

    // A click on a mark names it and leaves the cursor alone; elsewhere the click moves the cursor.
    QList<int> clicked;
    QObject::connect(&graph, &CUltraGraph::markClicked, [&](int i) { clicked << i; });
    // One pixel beside the mark's column still hits it. Of the two marks there, the first one's
    // index, 1, is reported.
    QTest::mouseClick(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(x2 + 1, v.plotBottom() - 3));
    EXPECT_EQ(clicked, QList<int>{1});
    EXPECT_EQ(graph.cursorPoint(), QPoint(0, 0));
    QTest::mouseClick(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(x2, 100));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(graph.cursorPoint(), QPoint(x2, 100));

    // Zoomed in, the marks are redrawn where their times now are.
    ASSERT_TRUE(graph.GoTo(t1));
    // GoTo() has centred t1 first, so it is still in the window after zooming in and markX() has a
    // column to give.
    ASSERT_TRUE(graph.ZoomIn());
    const int moved = *v.markX(t1);
    EXPECT_EQ(graph.body().pixelColor(v.markRect(moved).center()), amber);
    EXPECT_EQ(graph.markAt(QPoint(moved, v.plotBottom() - 3)), 0);

    // In the zoom-rectangle mode a press starts a rectangle, also on a mark.
    ASSERT_TRUE(graph.ToggleZoomRect());
    QTest::mousePress(&graph, Qt::LeftButton, Qt::NoModifier, QPoint(moved, v.plotBottom() - 3));
    EXPECT_EQ(graph.mouseMode(), CUltraGraph::ZoomDragging);
    EXPECT_EQ(clicked.size(), 1);
}

TEST(GraphRender, MarkColourReadsOnDarkAndLightBackgrounds) {
    // Colours are 0x00BBGGRR: 0x0000B0FF is R 255, G 176, B 0, and 0x000050B0 is R 176, G 80, B 0.
    EXPECT_EQ(CUltraGraphRenderer::markColour(0x002000), 0x0000B0FFu); // amber on the default dark green
    EXPECT_EQ(CUltraGraphRenderer::markColour(0xFFFFFF), 0x000050B0u); // dark orange on white
}

TEST_F(UltraGraphTest, SettingsReachTheChart) {
    // The chart holds a copy of its style, so these changes show only after applySettings().
    settings.db_grp_height = 3;
    settings.db_grp_enablex = 0;
    settings.db_grp_color_bk = 0x102030;
    EXPECT_EQ(graph.style().lineWidth, 1); // copied when constructed
    graph.applySettings();
    EXPECT_EQ(graph.style().lineWidth, 3);
    EXPECT_FALSE(graph.style().gridX);
    // The background is checked in the drawn image, so the body has to be redrawn with the new
    // style first.
    graph.Redraw(true);
    EXPECT_EQ(graph.body().pixelColor(1, 1), toQColor(0x102030));
}

} // namespace
