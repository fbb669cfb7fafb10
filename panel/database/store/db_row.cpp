/*
 * Turns one snapshot into a table row by walking a fixed list that pairs each measured column with
 * a poll entry and a conversion. The row starts with the time and event, continues with the list
 * in order, and ends with the firmware. The reverse lookup from column to poll entry uses the same
 * list, so the list's order must follow the table's.
 */
#include "database/store/db_row.h"

#include "session/poll_table.h"

#include <QTime>
#include <array>

namespace {
enum class Kind { Scaled, Word, LimitedTime };

struct ColumnSource {
    const char* column; // must match the table's column at the same place (asserted in build)
    PollIndex entry;
    Kind kind;
    // Read only for Kind::Scaled; the other kinds leave it 0 and never divide.
    float divisor;
};

// Columns 3 to 40; Time, Event and device_version are filled from elsewhere.
constexpr std::array<ColumnSource, 38> kSources = {{
    {"enapower", EA_A, Kind::Scaled, 10.0f},
    {"enbpower", EA_B, Kind::Scaled, 10.0f},
    {"encpower", EA_C, Kind::Scaled, 10.0f},
    {"ppower", P_SUM, Kind::Scaled, 100.0f},
    {"vapower", S_SUM, Kind::Scaled, 100.0f},
    {"qpower", Q_SUM, Kind::Scaled, 100.0f},
    {"phappower", R126, Kind::Scaled, 100.0f},
    {"phbppower", R128, Kind::Scaled, 100.0f},
    {"phcppower", R130, Kind::Scaled, 100.0f},
    {"cosapower", COS_A, Kind::Scaled, 1000.0f},
    {"cosbpower", COS_B, Kind::Scaled, 1000.0f},
    {"coscpower", COS_C, Kind::Scaled, 1000.0f},
    {"apvtime", T_AR, Kind::LimitedTime, 0},
    {"offtime", T_TRIP, Kind::LimitedTime, 0},
    {"waittime", T_WAIT, Kind::LimitedTime, 0},
    {"phacur", I_A, Kind::Scaled, 10.0f},
    {"phbcur", I_B, Kind::Scaled, 10.0f},
    {"phccur", I_C, Kind::Scaled, 10.0f},
    {"zerseqcur", I_ZERO, Kind::Scaled, 10.0f},
    {"negseqcur", I_NEG, Kind::Scaled, 10.0f},
    {"meanphacur", I_AVG_A, Kind::Scaled, 10.0f},
    {"meanphbcur", I_AVG_B, Kind::Scaled, 10.0f},
    {"meanphccur", I_AVG_C, Kind::Scaled, 10.0f},
    {"maxphacur", I_MAX_A, Kind::Scaled, 10.0f},
    {"maxphbcur", I_MAX_B, Kind::Scaled, 10.0f},
    {"maxphccur", I_MAX_C, Kind::Scaled, 10.0f},
    {"lnavol", U_AB, Kind::Word, 0},
    {"lnbvol", U_BC, Kind::Word, 0},
    {"lncvol", U_CA, Kind::Word, 0},
    {"phavol", U_A, Kind::Word, 0},
    {"phbvol", U_B, Kind::Word, 0},
    {"phcvol", U_C, Kind::Word, 0},
    {"posseqvol", U_POS, Kind::Word, 0},
    {"negseqvol", U_NEG, Kind::Word, 0},
    {"zerseqvol", U_ZERO, Kind::Word, 0},
    {"freq", FREQ, Kind::Scaled, 10.0f},
    {"device_status", STATUS, Kind::Word, 0},
    {"device_errors", ALARMS, Kind::Word, 0},
}};
} // namespace

namespace DbRow {

float scaled(std::uint32_t word, float divisor) {
    // Single precision holds whole numbers exactly up to 16,777,216; a larger word may be rounded
    // before the division.
    return float(word) / divisor;
}

std::int64_t limitedTime(std::uint32_t word, std::uint32_t firmware) {
    const std::int32_t limit = firmware < 11 ? 1950 : 3650;
    // A word with bit 31 set turns negative, so it passes the limit and is stored as a negative
    // number: 0xFFFFFFFF gives -1. With firmware 10, 1950 stays 1950 and 1951 becomes 0.
    const auto value = std::int32_t(word);
    return value > limit ? 0 : value;
}

std::vector<CDbValue> build(const CSnapshot& snapshot, std::uint32_t firmware, const QDateTime& time,
                            const QString& event) {
    std::vector<CDbValue> row;
    row.reserve(CMeasureDb::kColumnCount);
    const QTime t = time.time();
    // Rebuilding the value from hour, minute and second drops the milliseconds.
    row.emplace_back(QDateTime(time.date(), QTime(t.hour(), t.minute(), t.second())));
    row.emplace_back(event);
    for (const ColumnSource& source : kSources) {
        // The row's size is the index of the column filled next, 2 on the first pass. Each case
        // below must therefore append exactly one value, or all later columns shift.
        Q_ASSERT(CMeasureDb::columns()[row.size()].name == QLatin1String(source.column));
        const std::uint32_t word = snapshot.value(source.entry);
        switch (source.kind) {
        case Kind::Scaled:
            // The float is stored as it is: the file holds the nearest single-precision value.
            row.emplace_back(double(scaled(word, source.divisor)));
            break;
        case Kind::LimitedTime:
            row.emplace_back(limitedTime(word, firmware));
            break;
        case Kind::Word:
            // The integer columns are 32-bit signed: the alarm word's bit 31 is kept as the sign.
            row.emplace_back(std::int64_t(std::int32_t(word)));
            break;
        }
    }
    row.emplace_back(std::int64_t(std::int32_t(firmware)));
    return row;
}

int sourceEntry(std::size_t column) {
    constexpr std::size_t kFirstSourced = 2; // after Time and Event
    // With 38 sources the valid columns are 2 to 39: 2 gives EA_A, 39 gives ALARMS, and 40, the
    // firmware, gives -1. The lower bound is tested first because the unsigned subtraction below
    // would wrap for 0 and 1.
    if (column < kFirstSourced || column >= kFirstSourced + kSources.size())
        return -1;
    return int(kSources[column - kFirstSourced].entry);
}

} // namespace DbRow
