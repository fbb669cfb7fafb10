#pragma once
// The viewer's CSV export without widgets: the chosen series as one table joined on time, ready for a
// spreadsheet. RFC 4180: comma separators, CRLF line ends, fields with a comma, quote or line break in
// double quotes (quotes doubled). Numbers use the decimal point whatever the locale says.
#include "graph_data.h"
#include "measure_db.h"

#include <QString>
#include <vector>

struct CsvSeries {
    QString caption; // the quantity's name in the current language
    CDbType type;    // how its numbers are written: Integer whole, Float with single precision
    std::vector<CUltraGraphData> points; // (time as a day count, value)
};

// The points of a column read: every row with both a time and a value, nothing invented (no session
// breaks, unlike the chart's line).
std::vector<CUltraGraphData> csvPoints(const std::vector<CDbSample>& rows);

// Header: `timeCaption` then the series' captions. Then one row per distinct time (to the whole
// second), ascending, the time as "YYYY-MM-DD HH:MM:SS" and each series' value at that time, empty
// where the series has none (the last one wins where a series has several in the same second).
QString seriesCsv(const QString& timeCaption, const std::vector<CsvSeries>& series);

// A number as a CSV cell: whole for Integer columns, the shortest text that reads back the same
// single-precision number for Float columns, the shortest exact text otherwise.
QString csvNumber(double value, CDbType type);
// A text as a CSV cell, quoted where it must be.
QString csvField(const QString& text);

// Writes the text as UTF-8 with a byte-order mark (so that spreadsheets take the Cyrillic header for
// UTF-8), replacing the file only when everything was written. False on failure.
bool writeCsvFile(const QString& path, const QString& text);
