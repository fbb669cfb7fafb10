/*
 * Copies a database to a temporary file beside the target and renames it into place only when
 * complete. A Jet file is copied byte by byte; any other goes through SQLite's online backup,
 * which gives a consistent copy while others use the source.
 */
#include "copy_database.h"

#include "db_file_format.h"

#include <QFile>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Closes on every way out, also after a failed open; closing a null handle does nothing.
struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
};

} // namespace

bool copyDatabaseFile(const QString& from, const QString& to) {
    const QString temporary = to + QStringLiteral(".part");
    // A leftover from an interrupted run must go first, since QFile::copy() refuses to overwrite.
    QFile::remove(temporary);
    bool ok = false;
    if (dbFileFormatOf(from) == DbFileFormat::Jet) {
        ok = QFile::copy(from, temporary);
    } else {
        // Both handles close at the end of this block, before the rename.
        Db source, target;
        if (sqlite3_open_v2(QFile::encodeName(from).constData(), &source.handle, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK &&
            sqlite3_open_v2(QFile::encodeName(temporary).constData(), &target.handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(source.handle, 5000);
            if (sqlite3_backup* backup = sqlite3_backup_init(target.handle, "main", source.handle, "main")) {
                int rc = SQLITE_OK;
                int waits = 0; // a writer holding the file for seconds ends the attempt
                // Copies 256 pages a step. The waits add up over the whole copy: 249 pauses of 20
                // ms, about 5 seconds, then the 250th busy answer ends it.
                while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK ||
                       ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 250))
                    if (rc != SQLITE_OK)
                        sqlite3_sleep(20);
                // Finishing releases the backup in every case, but does not report a copy given up
                // as busy, hence the test for SQLITE_DONE.
                ok = sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE;
            }
        }
    }
    // The finished copy replaces the old file in one rename, so a failed backup never destroys it.
    if (ok)
        ok = std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok)
        QFile::remove(temporary);
    return ok;
}
