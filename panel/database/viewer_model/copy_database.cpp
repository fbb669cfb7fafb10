#include "database/viewer_model/copy_database.h"

#include "database/store/db_file_format.h"
#include "database/store/sqlite_handle.h"

#include <QFile>
#include <cstdio>
#include <sqlite3.h>

namespace {

struct Db {
    sqlite3* handle = nullptr;
    ~Db() { sqlite3_close_v2(handle); }
};

// Rows still waiting in the source's write-ahead log are part of the copy.
bool copyThroughBackup(const SqliteConnection& source, const QString& target) {
    Db copy;
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &copy.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(source.get(), 5000);
    sqlite3_backup* backup = sqlite3_backup_init(copy.handle, "main", source.get(), "main");
    if (!backup)
        return false;
    int rc = SQLITE_OK;
    int waits = 0; // a writer holding the file for seconds ends the attempt
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK ||
           ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 250))
        if (rc != SQLITE_OK)
            sqlite3_sleep(20);
    return sqlite3_backup_finish(backup) == SQLITE_OK && rc == SQLITE_DONE;
}

// A file that the engine does not write (a Jet file) is copied byte by byte, still read through the
// engine's descriptor: this process opens no other descriptor of a database file.
bool copyBytes(const SqliteConnection& source, const QString& target) {
    const std::optional<qint64> size = source.mainFileSize();
    QFile copy(target);
    if (!size || !copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    constexpr qint64 kChunk = 1 << 20;
    for (qint64 offset = 0; offset < *size; offset += kChunk) {
        const std::optional<QByteArray> bytes = source.readMainFile(offset, std::min(kChunk, *size - offset));
        if (!bytes || bytes->isEmpty() || copy.write(*bytes) != bytes->size())
            return false;
    }
    return copy.flush();
}

} // namespace

bool copyDatabaseFile(const QString& from, const QString& to) {
    const QString temporary = to + QStringLiteral(".part");
    QFile::remove(temporary);
    bool ok = false;
    try {
        const SqliteConnection source(from, SQLITE_OPEN_READONLY);
        ok = dbFileFormatOf(source) == DbFileFormat::Jet ? copyBytes(source, temporary)
                                                         : copyThroughBackup(source, temporary);
    } catch (const SqliteError&) {
        ok = false;
    }
    // The finished copy replaces the old file in one rename, so a failed backup never destroys it.
    if (ok)
        ok = std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) == 0;
    if (!ok)
        QFile::remove(temporary);
    return ok;
}
