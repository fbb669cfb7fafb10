#pragma once
// The read-range rule applied to rows read from a Jet file: rows whose Time lies within the whole
// days asked for, in ascending time, split into one sample list per column. A Jet table is read in
// stored order, with no query engine to filter and sort it.
#include "database/store/jet_file.h"
#include "database/store/measure_db.h"

#include <QDate>
#include <optional>
#include <vector>

// The day count of a Jet value that holds a time (a Date/Time, or a time written as ISO text).
std::optional<double> jetTimeOf(const JetValue& value);

class JetRangeCollector {
  public:
    // Each bound optional; both inclusive whole days.
    JetRangeCollector(std::optional<QDate> from, std::optional<QDate> to);
    // One row: Time, Event, then the columns' values.
    void add(const std::vector<JetValue>& values);
    // The kept rows, ascending in time; rows without a time (kept only when no bound was given) first.
    std::vector<std::vector<CDbSample>> take(std::size_t columnCount);

  private:
    struct Row {
        std::optional<double> time;
        QString event;
        std::vector<std::optional<double>> values;
    };
    double m_low;
    double m_high;
    bool m_bounded;
    std::vector<Row> m_rows;
};
