#pragma once
// Database files for the viewer's tests, written by CMeasureDb as the logging thread writes them.
#include "database/store/measure_db.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

struct TestRow {
    QDateTime time; // invalid: stored as NULL
    QString event;
    std::optional<double> phacur;
    std::optional<std::int64_t> errors;
};

inline QDateTime at(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Writes `rows` into a new file at `path`; the file is closed afterwards.
inline void writeDatabase(const QString& path, const std::vector<TestRow>& rows) {
    CMeasureDb db;
    ASSERT_TRUE(db.setPath(path));
    ASSERT_EQ(db.open(true), CMeasureDb::kOk);
    ASSERT_EQ(db.checkTable(true), CMeasureDb::kOk);
    for (const TestRow& r : rows) {
        const CDbValue time = r.time.isValid() ? CDbValue(r.time) : CDbValue();
        const CDbValue current = r.phacur ? CDbValue(*r.phacur) : CDbValue();
        const CDbValue errors = r.errors ? CDbValue(*r.errors) : CDbValue();
        ASSERT_EQ(
            db.appendRow({"Time", "Event", "phacur", "device_errors"}, {time, r.event, current, errors}),
            CMeasureDb::kOk);
    }
    db.close();
}
