#pragma once

// One point of a chart series: a date-time (day count since 30 December 1899) and a value.
struct CUltraGraphData {
    double time = 0.0;
    double value = 0.0;
};
