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

DbFileFormat dbFileFormatOfHeader(QByteArrayView header);
DbFileFormat dbFileFormatOf(const QString& path);
