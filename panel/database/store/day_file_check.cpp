#include "database/store/day_file_check.h"

#include "core/language.h"
#include "database/store/measure_db.h"
#include "database/store/sqlite_handle.h"

#include <QDir>
#include <QtEndian>
#include <cstdint>
#include <sqlite3.h>

namespace {

// The main file's own header: its page size, and its page count where the header vouches for it (the
// "version valid for" word equals the change counter).
struct MainHeader {
    std::int64_t pageSize = 0; // 0: the file has no header yet
    std::optional<std::int64_t> pages;
};

MainHeader mainHeaderOf(const SqliteConnection& connection) {
    constexpr int kHeaderSize = 100;
    MainHeader header;
    const std::optional<QByteArray> bytes = connection.readMainFile(0, kHeaderSize);
    if (!bytes || bytes->size() < kHeaderSize)
        return header;
    const char* at = bytes->constData();
    const std::int64_t pageSize = qFromBigEndian<quint16>(at + 16);
    header.pageSize = pageSize == 1 ? 65536 : pageSize;
    if (qFromBigEndian<quint32>(at + 24) == qFromBigEndian<quint32>(at + 92))
        header.pages = qFromBigEndian<quint32>(at + 28);
    return header;
}

// A read transaction that ends with the object, whatever happens in between.
class ReadTransaction {
  public:
    explicit ReadTransaction(SqliteConnection& connection) : m_connection(connection) {
        m_connection.exec("BEGIN");
    }
    ~ReadTransaction() {
        if (!sqlite3_get_autocommit(m_connection.get()))
            sqlite3_exec(m_connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    SqliteConnection& m_connection;
};

std::int64_t number(SqliteConnection& connection, const char* sql) {
    SqliteStatement statement = connection.prepare(sql);
    return statement.step() ? statement.columnInt64(0) : 0;
}

// A column of VX742_table that keeps the program's rows out: one that spells a column of the table in
// another case (the engine takes it for that column, so it cannot be added), or one of its own that
// must hold a value and has no default (the program's rows leave it empty).
std::optional<QString> columnKeepingRowsOut(SqliteConnection& connection) {
    SqliteStatement info =
        connection.prepare("SELECT name, \"notnull\" AND dflt_value IS NULL FROM pragma_table_info(?1)");
    info.bindText(1, CMeasureDb::kTableName);
    while (info.step()) {
        const QString name = info.columnText(0);
        if (CMeasureDb::columnIndex(name) >= 0)
            continue;
        bool otherSpelling = false;
        for (const CDbField& field : CMeasureDb::columns())
            otherSpelling = otherSpelling || field.name.compare(name, Qt::CaseInsensitive) == 0;
        if (otherSpelling || info.columnInt64(1) != 0)
            return name;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> whyNotADayFile(SqliteConnection& connection, const QString& path) {
    // Inside one read transaction another connection's checkpoint copies back only what this snapshot
    // already holds, so the main file's header cannot run ahead of the database read here.
    const ReadTransaction read(connection);
    const std::int64_t objects = number(connection, "SELECT count(*) FROM sqlite_master");
    const MainHeader header = mainHeaderOf(connection);
    const std::int64_t pageSize = number(connection, "PRAGMA page_size");
    const std::int64_t pages = number(connection, "PRAGMA page_count");

    // The database as read goes through the log. A log that changes the page size, or leaves the database
    // smaller than the file's own header says it is, was not written for this file: the page size of a
    // file in write-ahead mode never changes, and the logger's files only grow.
    if (header.pageSize != 0 && (pageSize != header.pageSize || (header.pages && pages < *header.pages)))
        return formatS(Str::DbForeignWriteAheadLog, qUtf8Printable(QDir::toNativeSeparators(path + "-wal")));
    if (objects == 0)
        return std::nullopt;

    SqliteStatement find =
        connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    find.bindText(1, CMeasureDb::kTableName);
    if (!find.step())
        return S(Str::DbNotMeasurementFile);
    if (const std::optional<QString> column = columnKeepingRowsOut(connection))
        return formatS(Str::DbTableOfOtherShape, qUtf8Printable(*column));
    return std::nullopt;
}
