#pragma once

// One point of a chart series: a date-time (day count since 30 December 1899) and a value.
struct CUltraGraphData {
    double time = 0.0;
    double value = 0.0;
};

// One group of a series' points that share a time, as the series' outline holds it: the time, and
// the lowest and highest value among the group's points.
struct CGroupExtremes {
    double time = 0.0;
    double low = 0.0;
    double high = 0.0;
};
