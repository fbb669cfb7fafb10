#pragma once
// Which engine wrote a database file, told by its first bytes rather than its name: the day files of
// this program are SQLite databases, while the same names written on the older platform hold Jet
// (Access) databases that can only be read.
#include <QByteArrayView>
#include <QString>

enum class DbFileFormat {
    Missing, // no such file, or it cannot be read
    Empty,   // a file of no bytes (SQLite takes it for an empty database)
    Sqlite,  // "SQLite format 3\0"
    Jet,     // 00 01 00 00, then "Standard Jet DB" (Jet 3 and 4) or "Standard ACE DB" (later Access)
    Other,   // anything else
};

// Bytes of a file's header needed to tell the formats apart.
constexpr qsizetype kDbFileHeaderSize = 19;

class SqliteConnection;

DbFileFormat dbFileFormatOfHeader(QByteArrayView header);
// The header is read through the engine's own descriptor of the file (see SqliteConnection::readMainFile):
// a plain open and close of a file that a logger of this process writes would drop the logger's locks,
// and another program closing the file would then delete the log the logger still writes into.
DbFileFormat dbFileFormatOf(const SqliteConnection& connection);
DbFileFormat dbFileFormatOf(const QString& path);

// The bytes of data the file at `path` holds: the file itself and its write-ahead log ("-wal"), where
// a file being logged keeps its newest rows until they are copied back. Taken with stat(2), which
// opens nothing. 0 for a missing file.
qint64 dbFileDataSize(const QString& path);
