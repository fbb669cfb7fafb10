#include "core/language.h"
#include "mainwindow/graph.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

namespace {
constexpr std::uint32_t kRed = 0x0000FF; // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0xFF0000;

// A 200x115 chart: a 200x100 plot above the 15-pixel legend, maximum 1000 (10.00 kW).
struct GraphFixture : ::testing::Test {
    CGraph graph;
    GraphFixture() {
        CLanguage::set(CLanguage::kEnglish);
        graph.resize(200, 115);
        graph.setMaximum(1000);
        graph.addLine(kBlue, 0, "Active power");
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i)
            graph.tick();
    }
    // Rows of the plot where some pixel has all of the colour's bits set.
    std::vector<int> rowsWith(QRgb bits, int fromX = 0) const {
        std::vector<int> rows;
        const QImage& img = graph.composition();
        for (int y = 0; y < graph.plotSize().height(); ++y)
            for (int x = fromX; x < img.width(); ++x)
                if ((img.pixel(x, y) & bits) == bits) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    }
};
} // namespace

TEST_F(GraphFixture, UnknownIndexesChangeNothing) {
    graph.addLine(kRed, 0, "B");
    graph.addLine(kGreen, 0, "C");
    EXPECT_FALSE(graph.setValue(5, 100));
    EXPECT_FALSE(graph.setValue(-1, 100));
    EXPECT_FALSE(graph.setThreshold(0, 100)); // no thresholds yet
    graph.setLineActive(3, false);
    for (int i = 0; i < graph.lineCount(); ++i) {
        EXPECT_EQ(graph.line(i).value, 0);
        EXPECT_EQ(graph.line(i).active, 1);
    }
    EXPECT_TRUE(graph.setValue(2, 100));
    EXPECT_EQ(graph.line(2).value, 100);
}

TEST_F(GraphFixture, ValuesAboveTheMaximumAreDrawnOnTheTopRow) {
    EXPECT_TRUE(graph.setValue(0, 5000));
    EXPECT_EQ(graph.line(0).value, 1000);
    ticks(3);
    const std::vector<int> rows = rowsWith(qRgb(0, 0, 255));
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.back(), 1);
    EXPECT_EQ(graph.line(0).lastY, 0);

    graph.setValue(0, 500); // half way: row 100 - 100 * 500 / 1000
    ticks(2);
    EXPECT_EQ(graph.line(0).lastY, 50);
}

TEST_F(GraphFixture, OverlappingLinesMixTheirColours) {
    graph.addLine(kRed, 0, "B");
    graph.addLine(kGreen, 0, "C");
    graph.setLineActive(0, false);
    graph.setValue(1, 300);
    graph.setValue(2, 300);
    ticks(4);
    EXPECT_FALSE(rowsWith(qRgb(255, 255, 0)).empty()); // red OR green
}

TEST_F(GraphFixture, MaximumZeroDrawsNoLinesButTheGridStillMoves) {
    graph.addThreshold(kRed, 0);
    graph.setThreshold(0, 400);
    graph.setMaximum(0);
    graph.setValue(0, 500);
    graph.tick(); // grid copied from phase 0: vertical lines at 0, 10, 20 ...
    const QRgb gridAt20 = graph.composition().pixel(20, 95);
    graph.tick(); // phase 1: the lines have moved to 9, 19 ...
    EXPECT_EQ(QColor(gridAt20), CGraph::gridColour());
    EXPECT_EQ(QColor(graph.composition().pixel(19, 95)), CGraph::gridColour());
    EXPECT_NE(QColor(graph.composition().pixel(20, 95)), CGraph::gridColour());
    ticks(5);
    // Skip the marker column at the right; neither the line (blue) nor the threshold (red) appears.
    EXPECT_TRUE(rowsWith(qRgb(0, 0, 255)).empty());
    const QImage& img = graph.composition();
    for (int y = 0; y < graph.plotSize().height(); ++y)
        for (int x = 0; x < img.width() - 12; ++x)
            ASSERT_NE(img.pixel(x, y) & 0xFF0000, 0xFF0000u) << x << "," << y;
}

TEST_F(GraphFixture, ThresholdLineAndLabel) {
    graph.addThreshold(kRed, 0);
    EXPECT_TRUE(graph.setThreshold(0, 250));
    EXPECT_EQ(CGraph::valueText(250), "2.50  kW"); // the unit text brings its own space
    ticks(1);
    const QImage& img = graph.composition();
    const int y = 100 - 100 * 250 / 1000;
    int dotted = 0;
    for (int x = 0; x < 190; ++x)
        if (QColor(img.pixel(x, y)) == QColor(255, 0, 0))
            ++dotted;
    EXPECT_GT(dotted, 40);  // dotted, so roughly every other pixel
    EXPECT_LT(dotted, 150); // but not solid
    // The label's text is above the line, starting near x = 5.
    int labelPixels = 0;
    for (int yy = y - 13; yy < y; ++yy)
        for (int x = 5; x < 60; ++x)
            if (qRed(img.pixel(x, yy)) > 200 && qGreen(img.pixel(x, yy)) < 60)
                ++labelPixels;
    EXPECT_GT(labelPixels, 20);

    EXPECT_TRUE(graph.setThreshold(0, 99999)); // above the maximum: clamped to it
    EXPECT_EQ(graph.threshold(0).value, 1000);
}

TEST_F(GraphFixture, LegendOffGivesTheStripToThePlotAndClearsIt) {
    EXPECT_EQ(graph.plotSize(), QSize(200, 100));
    graph.setValue(0, 500);
    ticks(3);
    EXPECT_FALSE(rowsWith(qRgb(0, 0, 255)).empty());
    graph.toggleLegend();
    EXPECT_FALSE(graph.legendShown());
    EXPECT_EQ(graph.plotSize(), QSize(200, 115));
    graph.tick(); // a fresh picture with one new segment only
    const std::vector<int> rows = rowsWith(qRgb(0, 0, 255), 0);
    ASSERT_FALSE(rows.empty());
    const QImage& img = graph.composition();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width() - 4; ++x)
            ASSERT_NE(img.pixel(x, y) & 0xFF, 0xFFu) << "old line left at " << x << "," << y;
}

TEST_F(GraphFixture, ToolTipReadsTheValueAtTheMouseWhileRunning) {
    EXPECT_TRUE(graph.toolTipTextAt(QPoint(10, 51)).isEmpty());
    graph.run(true);
    EXPECT_TRUE(graph.isRunning());
    EXPECT_EQ(graph.toolTipTextAt(QPoint(10, 51)), "5.00  kW");  // row 50 of 100
    EXPECT_EQ(graph.toolTipTextAt(QPoint(10, 110)), "0.00  kW"); // below the plot: clamped
    graph.run(false);
    EXPECT_FALSE(graph.isRunning());
    EXPECT_TRUE(graph.toolTipTextAt(QPoint(10, 51)).isEmpty());
}

TEST_F(GraphFixture, TinyChartDoesNotFail) {
    graph.resize(1, 10); // shorter than the legend: no plot at all
    ticks(2);
    EXPECT_TRUE(graph.toolTipTextAt(QPoint(0, 0)).isEmpty());
    EXPECT_FALSE(graph.grab().isNull());
}
