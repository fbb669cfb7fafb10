// CMeasureDb's read operations on Jet files, the format the day files had on the older platform.
#include "core/language.h"
#include "database/store/db_time.h"
#include "database/store/jet_file.h"
#include "database/store/jet_range.h"
#include "database/store/measure_db.h"

#include <algorithm>

// Serves the open, check, count, time bound and range operations from a Jet file through m_jet,
// without an SQLite connection. openJet must have succeeded first, because the other methods
// dereference m_jet unchecked. It marks the object open and read-only, and a request that allows
// creating is refused before the file is touched. Each read is a full pass over the table with a
// callback per row.
int CMeasureDb::openJet(bool createAllowed) {
    // The logging thread must not believe it can append to a file that nothing here can write.
    if (createAllowed) {
        raise(Str::DbFileUnopenable, {fullPath(), JetFile::engineName(),
                                      QStringLiteral("The file is a Jet database, which can only be read.")});
        return kOpenFailed;
    }
    QString error;
    m_jet = JetFile::open(fullPath(), &error);
    if (!m_jet) {
        raise(Str::DbFileUnopenable, {fullPath(), JetFile::engineName(), error});
        return kOpenFailed;
    }
    m_open = true;
    m_readOnly = true;
    return kOk;
}

int CMeasureDb::jetCheckTable() {
    // Only the exact table name counts, as in the SQLite files; nothing can be added to a Jet file.
    if (!m_jet->userTables().contains(kTableName))
        return kTableInvalid;
    const auto present = m_jet->columns(kTableName);
    // A table that is listed but whose columns cannot be read raises a message; a missing table or
    // column gives the same code silently.
    if (!present) {
        raise(Str::DbTableUnopenable,
              {kTableName, JetFile::engineName(), QStringLiteral("The table cannot be read.")});
        return kTableInvalid;
    }
    for (const CDbField& field : columns()) {
        const bool found = std::any_of(present->begin(), present->end(),
                                       [&](const JetColumn& c) { return c.name == field.name; });
        if (!found)
            return kTableInvalid;
    }
    return kOk;
}

int CMeasureDb::jetCountRows(int& count) {
    int rows = 0;
    // No column values are requested, since only the calls are counted. `count` is assigned after
    // a complete pass, so a failed read leaves it untouched.
    if (!m_jet->readRows(
            kTableName, {}, [&](const std::vector<JetValue>&) { ++rows; }, nullptr))
        return kReadFailed;
    count = rows;
    return kOk;
}

// Keeps the smallest or largest time seen, so row order does not matter: for 3.5, 2.25, 4.0 the
// earliest goes 3.5, then 2.25, and 4.0 is passed over. With no usable time the bound stays empty
// and the read counts as failed.
int CMeasureDb::jetTimeBound(bool latest, QDateTime& time) {
    std::optional<double> bound;
    const bool read = m_jet->readRows(
        kTableName, {QStringLiteral("Time")},
        [&](const std::vector<JetValue>& values) {
            const auto t = jetTimeOf(values[0]);
            if (t && (!bound || (latest ? *t > *bound : *t < *bound)))
                bound = t;
        },
        nullptr);
    if (!read || !bound)
        return kReadFailed;
    const QDateTime value = DayCount::toDateTime(*bound);
    if (!value.isValid())
        return kReadFailed;
    time = value;
    return kOk;
}

int CMeasureDb::jetReadRange(const QStringList& columnNames, std::optional<QDate> from,
                             std::optional<QDate> to, std::vector<std::vector<CDbSample>>& out) {
    JetRangeCollector rows(from, to);
    QString error;
    // Time and Event come first, so the values of the requested columns start at index 2 of each
    // row.
    const bool read = m_jet->readRows(
        kTableName, QStringList{QStringLiteral("Time"), QStringLiteral("Event")} + columnNames,
        [&](const std::vector<JetValue>& values) { rows.add(values); }, &error);
    if (!read) {
        raise(Str::DbReadFailed, {JetFile::engineName(), error});
        return kReadFailed;
    }
    // The caller sizes `out` beforehand, as its size is what the collector is given here.
    out = rows.take(out.size());
    return kOk;
}
