#pragma once
// Looks into a database file with the engine directly, so that the tests check what is on disk and not
// only what CMeasureDb reports.
#include "database/store/sqlite_handle.h"

#include <QString>
#include <QStringList>
#include <sqlite3.h>
#include <utility>
#include <vector>

struct RawFile {
    explicit RawFile(const QString& path) : connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        // A reader beside a writer waits out the writer's short exclusive moments (the last connection
        // checkpointing at its close), as the sqlite3 tool does, instead of failing at once.
        sqlite3_busy_timeout(connection.get(), 10000);
    }

    // Declared (name, type) of each column of a table, in table order.
    std::vector<std::pair<QString, QString>> columns(const QString& table) {
        SqliteStatement info = connection.prepare("SELECT name, type FROM pragma_table_info(?1)");
        info.bindText(1, table);
        std::vector<std::pair<QString, QString>> result;
        while (info.step())
            result.emplace_back(info.columnText(0), info.columnText(1));
        return result;
    }

    // One text column of every row of a query.
    QStringList texts(const char* sql) {
        SqliteStatement statement = connection.prepare(sql);
        QStringList result;
        while (statement.step())
            result << (statement.isNull(0) ? QStringLiteral("<null>") : statement.columnText(0));
        return result;
    }

    // One number column of every row of a query.
    std::vector<double> numbers(const char* sql) {
        SqliteStatement statement = connection.prepare(sql);
        std::vector<double> result;
        while (statement.step())
            result.push_back(statement.columnDouble(0));
        return result;
    }

    SqliteConnection connection;
};
