/*
 * Reads the log databases of a folder back through SQLite and sums up how regularly rows were
 * written during each connection. Rows of the files are joined in file-name order into one list,
 * so a connection may run on from one file into the next. A single pass over that list then opens
 * an entry at a start row and closes it at a stop row.
 */
#include "logged_rows.h"

#include <QDateTime>
#include <QDir>
#include <sqlite3.h>

namespace {

// Rows of one file in the order they were appended: (time in seconds since the epoch, event).
bool readFile(const QString& path, std::vector<std::pair<qint64, QString>>& rows) {
    sqlite3* db = nullptr;
    const QByteArray name = path.toLocal8Bit();
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 normally hands out a handle even when it fails, and that one must be
        // closed too.
        sqlite3_close(db);
        return false;
    }
    bool intact = false;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        intact = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) == "ok";
    sqlite3_finalize(statement);
    if (intact && sqlite3_prepare_v2(db, "SELECT Time, Event FROM VX742_table ORDER BY rowid", -1, &statement,
                                     nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return t ? QString::fromUtf8(t) : QString();
            };
            const QDateTime time = QDateTime::fromString(text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            rows.emplace_back(time.toSecsSinceEpoch(), text(1));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return intact;
}

} // namespace

LoggedRows readLoggedRows(const QString& folder) {
    LoggedRows result;
    std::vector<std::pair<qint64, QString>> rows;
    for (const QString& name : QDir(folder).entryList({"*.mdb"}, QDir::Files, QDir::Name)) {
        ++result.files;
        if (readFile(QDir(folder).filePath(name), rows))
            ++result.filesIntact;
    }
    LoggedConnection* open = nullptr;
    qint64 first = 0, last = 0;
    for (const auto& [time, event] : rows) {
        // A start row while another connection is open leaves that one with stopped false.
        if (event == QLatin1String("EVENT_START")) {
            result.connections.emplace_back();
            open = &result.connections.back();
            first = last = time;
        } else if (!open) {
            ++result.rowsOutsideConnections;
            continue;
        }
        // The start row gives a gap of 0. Times 10, 11 and 13 give gaps 0, 1 and 2: longest 2, one
        // two-second gap, span 3.
        const int gap = int(time - last);
        open->longestGapSeconds = std::max(open->longestGapSeconds, gap);
        open->twoSecondGaps += gap == 2 ? 1 : 0;
        open->rows += 1;
        open->spanSeconds = int(time - first);
        last = time;
        if (event == QLatin1String("EVENT_STOP")) {
            open->stopped = true;
            open = nullptr;
        }
    }
    return result;
}
