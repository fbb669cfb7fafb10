/*
 * Wraps the SQLite C interface in owners that release their handle on destruction and turn failing
 * result codes into SqliteError. A connection prepares statements, which are bound, stepped, read
 * and reset for the next use; a transaction brackets several of them and rolls back unless it was
 * committed. Column values are valid only while the current row stands. The main file's bytes can
 * also be read through the connection's own file handle.
 */
#include "database/store/sqlite_handle.h"

#include <algorithm>
#include <climits>
#include <sqlite3.h>
#include <utility>

namespace {
// Must run before any further call on the connection, because the engine keeps only the latest
// error. SqliteError copies the text, so the connection may be closed afterwards.
[[noreturn]] void throwFrom(sqlite3* db, int rc) {
    // The connection's message describes the failure best; without a connection only the code is known.
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw SqliteError(code, QString::fromUtf8(message));
}
} // namespace

SqliteError::SqliteError(int code, const QString& description)
    : std::runtime_error(description.toStdString()), m_code(code), m_description(description) {}

// Code 14, for example, gives "SQLite 14 (unable to open database file)".
QString SqliteError::source() const {
    return QStringLiteral("SQLite %1 (%2)").arg(m_code).arg(QString::fromUtf8(sqlite3_errstr(m_code)));
}

// --- statement ---

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : m_db(db) {
    // The length is passed because a string_view need not end in a zero byte. Only the first
    // statement of the text is compiled, as the tail is not asked for.
    const int rc = sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throwFrom(db, rc);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(m_stmt);
}

// The source is left with a null statement, which sqlite3_finalize accepts, so its destructor does
// no harm.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_db(other.m_db) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_db = other.m_db;
    }
    return *this;
}

void SqliteStatement::check(int rc) const {
    if (rc != SQLITE_OK)
        throwFrom(m_db, rc);
}

void SqliteStatement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
}

void SqliteStatement::bindText(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, since `utf8` is gone when this method
    // returns. An empty string is stored as empty text, not as NULL; that takes bindNull.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void SqliteStatement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
}

void SqliteStatement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, sqlite3_int64(value)));
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Everything except a row or the end is thrown, a busy file included, so false reliably means
    // finished.
    throwFrom(m_db, rc);
}

void SqliteStatement::reset() {
    // sqlite3_reset repeats the last step's error, which step() has already thrown.
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bindings; without this a parameter not bound again would carry the
    // previous row's value into the next one.
    sqlite3_clear_bindings(m_stmt);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

int SqliteStatement::columnType(int column) const {
    return sqlite3_column_type(m_stmt, column);
}

QString SqliteStatement::columnText(int column) const {
    const std::string_view utf8 = columnUtf8(column);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

double SqliteStatement::columnDouble(int column) const {
    return sqlite3_column_double(m_stmt, column);
}

double SqliteStatement::columnDoubleOr(int column, double ifNull) const {
    // The statement's own value, used only on this thread while the row stands.
    sqlite3_value* value = sqlite3_column_value(m_stmt, column);
    return sqlite3_value_type(value) == SQLITE_NULL ? ifNull : sqlite3_value_double(value);
}

std::int64_t SqliteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

// Also works for numbers, which the engine converts to text. NULL gives an empty view.
std::string_view SqliteStatement::columnUtf8(int column) const {
    sqlite3_value* value = sqlite3_column_value(m_stmt, column);
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!text)
        return {};
    // The byte count is asked for after the text, because the conversion to UTF-8 can change the
    // length.
    return {text, size_t(sqlite3_value_bytes(value))};
}

// --- connection ---

SqliteConnection::SqliteConnection(const QString& path, int flags) {
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A handle is usually returned even on failure; it carries the message and must be closed.
        try {
            throwFrom(m_db, rc);
        } catch (...) {
            // The destructor does not run for a constructor that throws, so the handle would leak
            // without this. The error has already copied its message out of the handle.
            close();
            throw;
        }
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection() {
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        // The connection held so far is closed before the other one is taken over.
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void SqliteConnection::exec(const char* sql) {
    // Several statements separated by semicolons run in order up to the first failure. Those
    // before it stay in effect unless a transaction encloses them.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwFrom(m_db, rc);
}

QString SqliteConnection::queryText(const char* sql) {
    SqliteStatement statement = prepare(sql);
    // No row gives a null string. The statement is finalised on return, so it holds no read lock
    // on the file afterwards.
    return statement.step() ? statement.columnText(0) : QString();
}

namespace {
sqlite3_file* mainFileOf(sqlite3* db) {
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK)
        return nullptr;
    // Without pMethods the file is not open, and calling through it would crash.
    return file && file->pMethods ? file : nullptr;
}
} // namespace

std::optional<qint64> SqliteConnection::mainFileSize() const {
    sqlite3_file* file = mainFileOf(m_db);
    sqlite3_int64 size = 0;
    if (!file || file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return std::nullopt;
    return qint64(size);
}

std::optional<QByteArray> SqliteConnection::readMainFile(qint64 offset, qint64 length) const {
    const std::optional<qint64> size = mainFileSize();
    sqlite3_file* file = mainFileOf(m_db);
    // xRead takes its length as an int, hence the upper limit.
    if (!size || !file || offset < 0 || length < 0 || length > INT32_MAX)
        return std::nullopt;
    // Cuts the request to what the file holds: of 4096 bytes, offset 4000 and length 200 leave 96,
    // while offset 5000 gives -904, clamped to 0. That returns an empty array, distinct from the
    // nullopt of a failure.
    QByteArray bytes(qsizetype(std::clamp<qint64>(*size - offset, 0, length)), Qt::Uninitialized);
    if (bytes.isEmpty())
        return bytes;
    const int rc = file->pMethods->xRead(file, bytes.data(), int(bytes.size()), offset);
    // A short read means the file shrank since its size was taken: what is there is still its start.
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
        return std::nullopt;
    return bytes;
}

void SqliteConnection::close() {
    // sqlite3_close_v2 defers the close until statements still alive are finalised.
    if (m_db)
        sqlite3_close_v2(std::exchange(m_db, nullptr));
}

// --- transaction ---

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : m_connection(connection) {
    // IMMEDIATE takes the write lock now, so a competing writer makes the constructor throw before
    // anything has been changed.
    m_connection.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // The engine may already have rolled back by itself after some errors; autocommit is then on
    // again and a ROLLBACK would fail. The plain C call is used because a destructor must not
    // throw.
    if (!m_done && m_connection && !sqlite3_get_autocommit(m_connection.get()))
        sqlite3_exec(m_connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    m_connection.exec("COMMIT");
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    m_done = true;
}
