/*
 * Names a database file's engine by comparing its opening bytes with fixed signatures; the path
 * version reads those bytes and leaves the decision to the header version.
 */
#include "db_file_format.h"

#include <QFile>

namespace {
// The explicit length keeps the closing zero byte in the comparison, where a plain literal would
// end before it.
constexpr QByteArrayView kSqliteMagic("SQLite format 3\0", 16);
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

DbFileFormat dbFileFormatOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DbFileFormat::Missing;
    return dbFileFormatOfHeader(file.read(kDbFileHeaderSize));
}
