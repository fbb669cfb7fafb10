/*
 * Tells a database file's format from its leading bytes and measures how much data it holds. The
 * path overload opens a read-only connection and passes it to the connection overload, which reads
 * the header and hands it to the byte comparison. An unreadable header or a thrown SqliteError
 * comes back as Missing.
 */
#include "database/store/db_file_format.h"

#include "database/store/sqlite_handle.h"

#include <QFileInfo>
#include <sqlite3.h>

namespace {
constexpr QByteArrayView kSqliteMagic("SQLite format 3\0", 16);
// Without the explicit length the view would stop at the first zero byte and be empty, which every
// header starts with.
constexpr QByteArrayView kJetStart("\x00\x01\x00\x00", 4);
constexpr QByteArrayView kJetName("Standard Jet DB");
constexpr QByteArrayView kAceName("Standard ACE DB");
} // namespace

DbFileFormat dbFileFormatOfHeader(QByteArrayView header) {
    if (header.isEmpty())
        return DbFileFormat::Empty;
    if (header.startsWith(kSqliteMagic))
        return DbFileFormat::Sqlite;
    if (header.startsWith(kJetStart)) {
        const QByteArrayView name = header.sliced(kJetStart.size());
        if (name.startsWith(kJetName) || name.startsWith(kAceName))
            return DbFileFormat::Jet;
    }
    return DbFileFormat::Other;
}

DbFileFormat dbFileFormatOf(const SqliteConnection& connection) {
    const std::optional<QByteArray> header = connection.readMainFile(0, kDbFileHeaderSize);
    return header ? dbFileFormatOfHeader(*header) : DbFileFormat::Missing;
}

DbFileFormat dbFileFormatOf(const QString& path) {
    try {
        // Opening reads nothing and takes no lock; only a query would.
        const SqliteConnection connection(path, SQLITE_OPEN_READONLY);
        return dbFileFormatOf(connection);
    } catch (const SqliteError&) {
        return DbFileFormat::Missing;
    }
}

qint64 dbFileDataSize(const QString& path) {
    const QFileInfo file(path);
    // A log whose main file is gone counts as 0 too.
    if (!file.exists())
        return 0;
    const QFileInfo log(path + QStringLiteral("-wal"));
    return file.size() + (log.exists() ? log.size() : 0);
}
