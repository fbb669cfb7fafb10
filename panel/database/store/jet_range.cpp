/*
 * Gathers Jet rows one at a time and hands them back as one sample list per column. add() tests
 * each row against bounds that the constructor has turned into day counts, and keeps the survivors
 * in stored order. take() then sorts them, splits them by column and empties the collector, while
 * the bounds stay for further rows.
 */
#include "database/store/jet_range.h"

#include "core/day_count.h"
#include "database/store/db_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

std::optional<double> numberOf(const JetValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return double(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* t = std::get_if<JetDateTime>(&value))
        return t->days;
    return std::nullopt;
}

} // namespace

// A Date/Time that is NaN or infinite counts as no time, since a NaN would break the ordering that
// take() sorts by.
std::optional<double> jetTimeOf(const JetValue& value) {
    if (const auto* t = std::get_if<JetDateTime>(&value))
        return std::isfinite(t->days) ? std::optional<double>(t->days) : std::nullopt;
    if (const auto* text = std::get_if<QString>(&value))
        return DbTime::dayCountFromText(text->toStdString());
    return std::nullopt;
}

// The upper bound is the midnight after `to`, exclusive: with `to` at 5 March, 23:59 that day
// passes and 6 March 00:00 does not.
JetRangeCollector::JetRangeCollector(std::optional<QDate> from, std::optional<QDate> to)
    : m_low(from ? DayCount::fromDate(*from) : -std::numeric_limits<double>::infinity()),
      m_high(to ? DayCount::fromDate(to->addDays(1)) : std::numeric_limits<double>::infinity()),
      m_bounded(from || to) {}

void JetRangeCollector::add(const std::vector<JetValue>& values) {
    if (values.size() < 2)
        return;
    Row row{jetTimeOf(values[0]), {}, {}};
    // A bound compares with the time as a query would: a row without one never matches.
    if (m_bounded && (!row.time || *row.time < m_low || *row.time >= m_high))
        return;
    if (const auto* event = std::get_if<QString>(&values[1]))
        row.event = *event;
    for (std::size_t c = 2; c < values.size(); ++c)
        row.values.push_back(numberOf(values[c]));
    m_rows.push_back(std::move(row));
}

std::vector<std::vector<CDbSample>> JetRangeCollector::take(std::size_t columnCount) {
    // Two rows without a time compare as equal, and the stable sort leaves equal rows in stored
    // order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return !a.time ? b.time.has_value() : (b.time && *a.time < *b.time);
    });
    std::vector<std::vector<CDbSample>> out(columnCount);
    for (auto& list : out)
        list.reserve(m_rows.size());
    // Every list gets an entry for every row, empty where the row was too short, so one index
    // means the same row in all lists.
    for (const Row& row : m_rows)
        for (std::size_t c = 0; c < columnCount; ++c)
            out[c].push_back({row.time, row.event, c < row.values.size() ? row.values[c] : std::nullopt});
    m_rows.clear();
    return out;
}
