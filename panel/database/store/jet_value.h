#pragma once
// One value of a Jet file's row, as the reader program hands it over and the panel reads it.
#include <QString>
#include <cstdint>
#include <variant>

// A Date/Time value: the day count the file stores (days since 30 December 1899, time of day as the
// fraction), the same encoding the chart uses.
struct JetDateTime {
    double days = 0.0;
};

// NULL, whole numbers (Yes/No, Byte, Integer, Long Integer), floating numbers (Single, Double,
// Currency, Decimal), text (Text, Memo, replication ids) or a date-time. Binary and OLE columns read
// as NULL.
using JetValue = std::variant<std::monostate, std::int64_t, double, QString, JetDateTime>;
