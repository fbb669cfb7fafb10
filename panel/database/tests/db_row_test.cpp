// The row the logging thread builds from the snapshot.
#include "database/store/db_row.h"
#include "session/poll_table.h"

#include <gtest/gtest.h>

namespace {

// std::get throws when the column holds another kind, NULL included, so a value stored with the
// wrong type fails the test instead of being converted. An index outside the row throws too,
// through at().
double floatAt(const std::vector<CDbValue>& row, const QString& column) {
    return std::get<double>(row.at(size_t(CMeasureDb::columnIndex(column))));
}
std::int64_t intAt(const std::vector<CDbValue>& row, const QString& column) {
    return std::get<std::int64_t>(row.at(size_t(CMeasureDb::columnIndex(column))));
}

// The 750 ms are deliberate: the stored time is expected to be 10:00:00, while rounding to the
// nearest second would give 10:00:01.
const QDateTime kTime(QDate(2024, 3, 7), QTime(10, 0, 0, 750));

TEST(DbRowTest, StoredConversionsAreSinglePrecisionDivisions) {
    CSnapshot snapshot;
    snapshot.setValue(I_A, 57);
    snapshot.setValue(COS_A, 987);
    snapshot.setValue(EA_A, 52);
    snapshot.setValue(P_SUM, 123456);
    const auto row = DbRow::build(snapshot, 14, kTime, "EVENT_START");
    // The cast back to float allows an exact comparison: the word 57 divided by 10 has to give the
    // float nearest to 5.7.
    EXPECT_EQ(float(floatAt(row, "phacur")), 5.7f);
    EXPECT_EQ(float(floatAt(row, "cosapower")), 0.987f);
    EXPECT_EQ(float(floatAt(row, "enapower")), 5.2f);
    EXPECT_EQ(float(floatAt(row, "ppower")), 1234.56f);
    // The single-precision value itself is stored, not a double quotient.
    EXPECT_EQ(floatAt(row, "phacur"), double(5.7f));
    // 5.7f widened to double is about 5.6999998, so a quotient computed in double would fail here.
    EXPECT_NE(floatAt(row, "phacur"), 5.7);
}

TEST(DbRowTest, TimesAboveTheFirmwareLimitAreStoredAsZero) {
    const struct {
        std::uint32_t firmware, word;
        std::int64_t stored;
    } cases[] = {
        {10, 1950, 1950}, {10, 1951, 0},  {11, 1951, 1951}, {11, 3650, 3650},
        {11, 3651, 0},    {19, 65535, 0}, {10, 0, 0},       {10, 0xFFFFFFFFu, -1}, // signed comparison
    };
    // The limit itself still passes: 1950 is kept for firmware 10 and 1951 becomes 0, while
    // firmware 11 keeps words up to 3650. 0xFFFFFFFF is read as -1, which lies below the limit and
    // is therefore stored as it is.
    for (const auto& c : cases)
        EXPECT_EQ(DbRow::limitedTime(c.word, c.firmware), c.stored) << c.firmware << " " << c.word;

    // The same snapshot is built for two firmware versions, so only the version can turn the 3000
    // of T_WAIT from 0 into a stored value.
    CSnapshot snapshot;
    snapshot.setValue(T_TRIP, 1951);
    snapshot.setValue(T_AR, 1950);
    snapshot.setValue(T_WAIT, 3000);
    const auto old = DbRow::build(snapshot, 10, kTime, {});
    EXPECT_EQ(intAt(old, "offtime"), 0);
    EXPECT_EQ(intAt(old, "apvtime"), 1950);
    EXPECT_EQ(intAt(old, "waittime"), 0);
    EXPECT_EQ(intAt(DbRow::build(snapshot, 11, kTime, {}), "waittime"), 3000);
}

// Every column gets its own snapshot entry: each entry holds a different word, so a swapped source
// shows up as a wrong value.
TEST(DbRowTest, EachColumnTakesItsEntry) {
    const struct {
        const char* column;
        PollIndex entry;
        float divisor; // 0: the word unchanged
    } sources[] = {
        {"enapower", EA_A, 10},       {"enbpower", EA_B, 10},       {"encpower", EA_C, 10},
        {"ppower", P_SUM, 100},       {"vapower", S_SUM, 100},      {"qpower", Q_SUM, 100},
        {"phappower", R126, 100},     {"phbppower", R128, 100},     {"phcppower", R130, 100},
        {"cosapower", COS_A, 1000},   {"cosbpower", COS_B, 1000},   {"coscpower", COS_C, 1000},
        {"apvtime", T_AR, 0},         {"offtime", T_TRIP, 0},       {"waittime", T_WAIT, 0},
        {"phacur", I_A, 10},          {"phbcur", I_B, 10},          {"phccur", I_C, 10},
        {"zerseqcur", I_ZERO, 10},    {"negseqcur", I_NEG, 10},     {"meanphacur", I_AVG_A, 10},
        {"meanphbcur", I_AVG_B, 10},  {"meanphccur", I_AVG_C, 10},  {"maxphacur", I_MAX_A, 10},
        {"maxphbcur", I_MAX_B, 10},   {"maxphccur", I_MAX_C, 10},   {"lnavol", U_AB, 0},
        {"lnbvol", U_BC, 0},          {"lncvol", U_CA, 0},          {"phavol", U_A, 0},
        {"phbvol", U_B, 0},           {"phcvol", U_C, 0},           {"posseqvol", U_POS, 0},
        {"negseqvol", U_NEG, 0},      {"zerseqvol", U_ZERO, 0},     {"freq", FREQ, 10},
        {"device_status", STATUS, 0}, {"device_errors", ALARMS, 0},
    };
    CSnapshot snapshot;
    // The words have to differ between entries, yet stay within the time limit of firmware 13, or
    // the three time columns would read 0.
    for (unsigned i = 0; i < kPollCount; ++i)
        snapshot.setValue(PollIndex(i), 100 + i);
    const auto row = DbRow::build(snapshot, 13, kTime, "x");
    // The 38 sources above plus Time, Event and device_version; a new column needs its own line in
    // the table.
    ASSERT_EQ(row.size(), 41u);
    EXPECT_EQ(std::get<QDateTime>(row[0]), QDateTime(QDate(2024, 3, 7), QTime(10, 0, 0))); // whole seconds
    EXPECT_EQ(std::get<QString>(row[1]), "x");
    for (const auto& s : sources) {
        const std::uint32_t word = 100 + s.entry;
        // The expected quotient is formed in float and then widened, as in the stored conversion;
        // dividing in double would differ in the last digits.
        if (s.divisor == 0)
            EXPECT_EQ(intAt(row, s.column), word) << s.column;
        else
            EXPECT_EQ(floatAt(row, s.column), double(float(word) / s.divisor)) << s.column;
    }
    EXPECT_EQ(intAt(row, "device_version"), 13);
    // Values have the kind their column is declared with.
    for (size_t i = 2; i < row.size(); ++i) {
        // A NULL in a column would fail as well, since it holds neither kind.
        const bool isFloat = CMeasureDb::columns()[i].type == CDbType::Float;
        EXPECT_EQ(std::holds_alternative<double>(row[i]), isFloat) << i;
        EXPECT_EQ(std::holds_alternative<std::int64_t>(row[i]), !isFloat) << i;
    }

    // The 32-bit columns are signed: the top alarm bit is kept as the sign.
    snapshot.setValue(ALARMS, 0x80000001u);
    // 0x80000001 is 2147483649 unsigned; less 2^32 that is -2147483647.
    EXPECT_EQ(intAt(DbRow::build(snapshot, 13, kTime, {}), "device_errors"), -2147483647);
}

} // namespace
