// Writes the seed files of the database target: files made by the program's own code, shrunk to small
// pages so that the fuzzer's changes land in the structures that matter.
//   vx_fuzz_make_db_seeds OUTPUT_FOLDER
#include "database/store/db_row.h"
#include "database/store/measure_db.h"
#include "session/poll_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>

namespace {

bool shrink(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray name = path.toLocal8Bit();
    if (sqlite3_open(name.constData(), &db) != SQLITE_OK)
        return false;
    const bool ok = sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA page_size=512; VACUUM;", nullptr,
                                 nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool makeFile(const QString& path, int rows, const char* extraSql) {
    // Rows left by an earlier run would otherwise add to the requested count.
    QFile::remove(path);
    CMeasureDb db;
    if (!db.setPath(path) || db.open(true) != CMeasureDb::kOk || db.checkTable(true) != CMeasureDb::kOk)
        return false;
    QStringList names;
    for (const CDbField& f : CMeasureDb::columns())
        names << f.name;
    CSnapshot snapshot;
    // Gives each index its own value: index 0 holds 100, index 1 holds 101.
    for (unsigned i = 0; i < kPollCount; ++i)
        snapshot.setValue(PollIndex(i), 100 + i);
    snapshot.setValue(ALARMS, 0x80000001u);
    for (int r = 0; r < rows; ++r) {
        // Rows are one second apart, 10:00:00, 10:00:01 and so on; r is the seconds field, so more
        // than 60 rows would give invalid times.
        const QDateTime when(QDate(2024, 5, 4), QTime(10, 0, r));
        if (db.appendRow(names, DbRow::build(snapshot, 14, when, r == 0 ? "EVENT_START" : "")) !=
            CMeasureDb::kOk)
            return false;
    }
    // Closed before SQLite reopens the file, because VACUUM fails while another connection holds a
    // lock.
    db.close();
    if (extraSql) {
        sqlite3* raw = nullptr;
        sqlite3_open(path.toLocal8Bit().constData(), &raw);
        sqlite3_exec(raw, extraSql, nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    return shrink(path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool ok =
        makeFile(out.filePath("three_rows.mdb"), 3, nullptr) &&
        makeFile(out.filePath("empty_table.mdb"), 0, nullptr) &&
        makeFile(out.filePath("column_missing.mdb"), 2, "ALTER TABLE VX742_table DROP COLUMN freq;");
    return ok ? 0 : 1;
}
