#pragma once
// What the drawing of one series is built from: its polyline, markers and pixel columns.
#include <QLine>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

// The polyline and marker centres of one series as drawn.
struct CSeriesPath {
    std::vector<QPoint> line;
    std::vector<QPoint> markers;
    // Thin pens in time order: the links between columns as separate lines, and each column's
    // vertical span as a one-pixel-wide rectangle.
    std::vector<QLine> segments;
    std::vector<QRect> spans;
    // Thin pens drawn in device pixels: the first run of rows of each column from columnsLeft on,
    // the columns without one holding an empty run; a column's further runs, and runs whose rows do
    // not fit, are spans. Four bytes a column instead of a rectangle's sixteen: a worker writes
    // them and the drawing thread reads them, and far fewer cache lines pass between the two.
    struct ColumnRun {
        std::int16_t top = 1, bottom = 0; // empty while top > bottom
        bool empty() const { return top > bottom; }
        bool operator==(const ColumnRun&) const = default;
    };
    int columnsLeft = 0;
    std::vector<ColumnRun> columnRuns;

    // Whether any column pixels are held, as spans or as column runs.
    bool hasColumnPixels() const { return !spans.empty() || !columnRuns.empty(); }
    // The one-pixel-wide rectangle of column x over rows top to bottom, as spans hold it.
    static QRect columnRect(int x, int top, int bottom) { return {x, top, 1, bottom - top + 1}; }
    void clear();
};
