#pragma once
// Move-only owners of an SQLite connection and of a prepared statement. Every engine failure is thrown
// as one SqliteError that carries the engine's own message; CMeasureDb turns it into a result code and
// a message text, so no exception leaves the database library.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const QString& description);

    // Extended result code of the engine (SQLITE_NOTADB, SQLITE_CANTOPEN, ...).
    int code() const { return m_code; }
    // The component that raised the error, with the engine's name for the code.
    QString source() const;
    // The engine's description (sqlite3_errmsg at the moment of the failure).
    QString description() const { return m_description; }

  private:
    int m_code;
    QString m_description;
};

class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql); // prepares; throws SqliteError
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }

    // Parameters are numbered from 1.
    void bindNull(int index);
    void bindText(int index, const QString& text);
    void bindDouble(int index, double value);
    void bindInt64(int index, std::int64_t value);

    // True while a result row is ready; false when the statement has finished. Throws on failure.
    bool step();
    // Makes the statement ready for the next use and drops the bound values.
    void reset();

    // Columns are numbered from 0.
    bool isNull(int column) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int column) const;
    QString columnText(int column) const;
    double columnDouble(int column) const;
    // The column's number, or `ifNull` where it is NULL: one look at the value for both, where
    // isNull and columnDouble are a call into the engine each, which a long read feels.
    double columnDoubleOr(int column, double ifNull) const;
    std::int64_t columnInt64(int column) const;
    // Raw UTF-8 text of a column and its byte length, valid until the next step or reset.
    std::string_view columnUtf8(int column) const;

  private:
    void check(int rc) const;

    sqlite3_stmt* m_stmt = nullptr;
    sqlite3* m_db = nullptr;
};

class SqliteConnection {
  public:
    SqliteConnection() = default;
    // sqlite3_open_v2 with the given SQLITE_OPEN_* flags; throws SqliteError.
    SqliteConnection(const QString& path, int flags);
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    explicit operator bool() const { return m_db != nullptr; }
    sqlite3* get() const { return m_db; }

    // Runs statements that return nothing the caller needs (pragmas, DDL, BEGIN/COMMIT).
    void exec(const char* sql);
    SqliteStatement prepare(std::string_view sql) const { return SqliteStatement(m_db, sql); }
    // Text of the first column of the first row of a one-value query (pragmas that answer).
    QString queryText(const char* sql);

    // The main file's bytes, read through the engine's own descriptor of it. On Linux closing any
    // descriptor of a file drops every lock the process holds on it, so code that must look at a
    // database file's bytes (its header, a raw copy) reads them here rather than opening the file again.
    // Nothing when the connection has no file open. Reads past the end come back shorter.
    std::optional<qint64> mainFileSize() const;
    std::optional<QByteArray> readMainFile(qint64 offset, qint64 length) const;

    // Closes the connection; errors are ignored (there is nothing the caller could do).
    void close();

  private:
    sqlite3* m_db = nullptr;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless commit() was called, so a failure
// between the statements of one change leaves the file as it was.
class SqliteTransaction {
  public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

  private:
    SqliteConnection& m_connection;
    bool m_done = false;
};
