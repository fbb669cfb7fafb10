#pragma once
// The viewer's CSV export without widgets: the chosen series as one table joined on time, ready for a
// spreadsheet. RFC 4180: comma separators, CRLF line ends, fields with a comma, quote or line break in
// double quotes (quotes doubled). Numbers use the decimal point whatever the locale says.
#include "database/store/measure_db.h"

#include <QString>
#include <vector>

struct CsvColumn {
    QString caption; // the quantity's name in the current language
    CDbType type;    // how its numbers are written: Integer whole, Float with single precision
};

// Header: `timeCaption` then the columns' captions. Then one line per row of the table as read
// (CMeasureDb::readRange with several columns: rows[c][i] is column c of row i), in the order read:
// the time as "YYYY-MM-DD HH:MM:SS" and each column's value, empty where the row holds none. Every row
// is a line of its own, also rows that share a second (two loggers writing one file); a row without a
// time has nothing to be placed by and is left out.
QString rowsCsv(const QString& timeCaption, const std::vector<CsvColumn>& columns,
                const std::vector<std::vector<CDbSample>>& rows);

// A number as a CSV cell: whole for Integer columns, the shortest text that reads back the same
// single-precision number for Float columns, the shortest exact text otherwise.
QString csvNumber(double value, CDbType type);
// A text as a CSV cell, quoted where it must be.
QString csvField(const QString& text);

// Writes the text as UTF-8 with a byte-order mark (so that spreadsheets take the Cyrillic header for
// UTF-8), replacing the file only when everything was written. False on failure.
bool writeCsvFile(const QString& path, const QString& text);
