#pragma once
// The measurement database: one SQLite file per day, "VX742_db(DDMMYYYY).mdb", holding the table
// VX742_table with a fixed list of 41 columns. CMeasureDb is the only way into the engine; the logging
// thread and the database viewer each own one object and use it from their own thread only.
//
// Result codes: 0 success, negative failure (the k* constants below). Failures that the user must hear
// about are formatted from strings 225-231 and handed to onMessage; the library shows nothing itself
// because it has no widgets. A GUI shows the text in a message box with caption string 224
// (messageCaption()), a warning icon and on top of other windows, posted to the GUI thread when the
// object lives on a worker; a command-line program prints it.
//
// Crash safety and sharing: a file opened for logging (creating allowed) is switched to write-ahead
// logging with synchronous=FULL. Each appended row is its own transaction, and a commit returns only
// after the log has reached the disk, so a row that was appended survives the program being killed or
// the machine losing power a moment later; at worst the row being written is lost. Write-ahead logging
// also lets readers (the viewer, the sqlite3 tool) read while the logger writes without either side
// blocking, and a busy time-out covers the short moments in which two writers meet (the viewer's Clear
// against an append). A file in a folder that cannot be written is still opened for reading.
// The last connection that may write a file switches it back to a rollback journal at its close, so
// that a user who may only read the file (and not write beside it) can open it afterwards; while
// another connection holds the file it stays in write-ahead-log mode, as readable as before.
//
// Files of the same names written on the older platform are Jet (Access) databases. Open without
// creating recognises them by their content and serves the read operations (check table, count,
// first and last time, read range) from them; they stay read-only: opening one for logging fails
// with 227, and creating the table, appending and clearing fail with their error codes.
#include "core/strings/string_id.h"
#include "database/store/live_files.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// Column types, numbered as the original engine's data types.
enum class CDbType : int {
    DateTime = 7, // stored as local ISO text "YYYY-MM-DD HH:MM:SS"
    Text = 130,   // fixed-size text
    Float = 4,    // single precision, stored as REAL
    Integer = 3,  // 32-bit signed, stored as INTEGER
};

// One column of VX742_table.
struct CDbField {
    QString name;
    Str::Id captionId; // names the quantity in the viewer's lists; Str::Empty for none
    CDbType type;
    int definedSize; // characters of the text column, 0 for the others
};

// A value of an appended row. monostate stores NULL; a QDateTime is stored as its ISO text.
using CDbValue = std::variant<std::monostate, QDateTime, QString, double, std::int64_t>;

// One row of a series read: time as a day count (see db_time.h), the event text and the column's value.
// Time or value are empty where the row holds NULL (or a time that is not a date-time).
struct CDbSample {
    std::optional<double> time;
    QString event;
    std::optional<double> value;
};

// One row of CMeasureDb::readRows: its time as a day count, whether its Event is "EVENT_START", and
// the values of the columns asked for, in their order; NaN where a value is NULL (the engine stores
// no NaN, so the two cannot be confused).
struct CDbRow {
    double time = 0.0;
    bool sessionStart = false;
    const double* values = nullptr;
};

// Receives the rows of CMeasureDb::readRows, on the thread that reads.
class CDbRowReader {
  public:
    virtual ~CDbRowReader() = default;
    // Before the first row, and again when the read starts over (everything received is void then).
    virtual void begin() = 0;
    virtual void row(const CDbRow& row) = 0;
};

class JetFile;
class SqliteConnection;
class SqliteError;
class SqliteStatement;

class CMeasureDb {
  public:
    static constexpr int kOk = 0;
    static constexpr int kReadFailed = -1;        // any failure of a read or count (no message)
    static constexpr int kAlreadyOpen = -2;       // a connection is already open
    static constexpr int kOpenFailed = -4;        // opening the file failed (message 227)
    static constexpr int kCreateFailed = -5;      // creating the file failed (message 226)
    static constexpr int kPathIncomplete = -6;    // file name, folder or extension is empty
    static constexpr int kNotOpen = -7;           // no connection is open
    static constexpr int kTableInvalid = -8;      // table missing or incomplete, or checking failed (229)
    static constexpr int kCreateTableFailed = -9; // creating the table failed (message 228)
    static constexpr int kAppendFailed = -10;     // appending a row failed (message 230)
    static constexpr int kFolderNotReady = -11;   // setPath() did not succeed
    static constexpr int kStopped = -12;          // a read was stopped by its caller

    static constexpr int kColumnCount = 41;
    static const QString kTableName; // "VX742_table"

    CMeasureDb();
    ~CMeasureDb();
    CMeasureDb(const CMeasureDb&) = delete;
    CMeasureDb& operator=(const CMeasureDb&) = delete;

    // Receives the text of every message the operations raise (see the top of this file).
    std::function<void(const QString& text)> onMessage;
    // Caption of those messages: string 224 "Database VX-742".
    static QString messageCaption();

    // The 41 columns in table order.
    static const std::vector<CDbField>& columns();
    static int columnIndex(const QString& name); // -1 when not a column of the table

    // File names of a day: "VX742_db(DDMMYYYY)" and that with ".mdb".
    static QString dayBaseName(const QDate& day);
    static QString dayFileName(const QDate& day);

    // Closes an open file, splits `path` into folder, file name and extension and creates the folder
    // (one level: its parent must exist; an existing folder is fine). An empty path means today's file
    // in the default "Database" folder. On failure the parts are emptied and message 225 is raised.
    bool setPath(const QString& path);
    // Opens the file; a missing file is created when creating is allowed (then 226/-5 on failure),
    // otherwise opening fails with 227/-4, as it does for a file that is not an SQLite database.
    // Also -2 (open), -11 (no setPath), -6 (a part of the path empty).
    int open(bool createAllowed);
    // Looks for VX742_table (exact name, case-sensitive) and each of its 41 columns (exact names).
    // Creating allowed: a missing table is created, missing columns are appended in table order.
    // Otherwise anything missing gives -8 without a message. Engine errors: 229/-8.
    int checkTable(bool createAllowed);
    // Creates VX742_table with the 41 nullable columns: -9 and message 228 on failure.
    int createTable();
    // Appends one row: the names must be columns of the table, one value each. One transaction per row.
    int appendRow(const QStringList& names, const std::vector<CDbValue>& values);
    int countRows(int& count);
    // countRows, firstTime and lastTime in one pass over the table; the times stay untouched where
    // those operations would fail. -1 when the count cannot be read. While no other connection has
    // changed the file (the engine's data version) and this object has written nothing, the last
    // answer is given again without the pass: a refresh after an open reads the table once less.
    int countAndTimes(int& count, QDateTime& first, QDateTime& last);
    // Earliest / latest non-empty Time of the table; -1 also for an empty table.
    int firstTime(QDateTime& time);
    int lastTime(QDateTime& time);
    // Deletes every row of the table.
    int clear();
    void close();
    // Time, Event and `column` of the rows from the start of `from` to the end of `to` (both inclusive,
    // each optional), in ascending time. `column` must be one of columns() (else -1, nothing read);
    // the bounds are bound as parameters. Engine errors: message 231, -1; rows read before stay in `out`.
    int readRange(const QString& column, std::optional<QDate> from, std::optional<QDate> to,
                  std::vector<CDbSample>& out);
    // The same for several columns in one pass over the table: out[i] holds the rows of columns[i].
    int readRange(const QStringList& columns, std::optional<QDate> from, std::optional<QDate> to,
                  std::vector<std::vector<CDbSample>>& out);

    // The rows of readRange in one pass without a copy: each row with a time goes to `reader`
    // as it is stepped; rows whose Time is empty or not a date-time are left out. The rows are read in
    // stored order, which is time order in a file the logger wrote, so the engine need not sort them;
    // when a row comes earlier than the one before, the read starts over sorted by time. Setting
    // `stop` (from any thread) ends the read, also while the engine sorts, with kStopped. Engine
    // errors: message 231, -1.
    // `rangeHoldsAll`: the caller has just found every row of the table inside the range (its count
    // and dates). The table is then stepped whole and the range applied here, as the engine would
    // apply it: the same rows, without the engine's comparisons (about a fifth of such a read).
    int readRows(const QStringList& columns, std::optional<QDate> from, std::optional<QDate> to,
                 CDbRowReader& reader, const std::atomic<bool>* stop = nullptr, bool rangeHoldsAll = false);
    // Rows of the table from the start of `from` to the end of `to` (for a Jet file: of the table).
    int countRows(std::optional<QDate> from, std::optional<QDate> to, int& count);

    // True while the file is in use through the engine, so that deleting it would lose rows: a logger
    // of this process has it open, or a connection of this or another program holds it (every
    // connection to a file in write-ahead-log mode keeps a shared lock on it while open). The engine
    // itself is asked, with a lock request that fails at once, never a descriptor of its own.
    static bool fileInUse(const QString& path);

    // False once the file at the path is no longer the one open: deleted (with its folder, perhaps) or
    // replaced. The engine goes on writing into the file it has open, where nobody will find the rows.
    // One stat(2), no descriptor.
    bool stillAtPath() const;
    // Raises message 505 (the file vanished, logging goes on at the path), closes the file and removes
    // the engine's side files ("-wal", "-shm") that it left at the path, so that a new file made there
    // does not take them for its own: the engine leaves them in place for a file that has moved. Only
    // those that are still the ones the file was opened with go (it must have been opened for logging).
    void closeVanished();

    // Bytes of a file's path (UTF-8) that the engine opens at most.
    static int longestPathBytes();

    bool folderReady() const { return m_folderReady; }
    bool isOpen() const { return m_open; }
    // Opened for reading only: the folder or file is not writable, or the file is a Jet database.
    bool isReadOnly() const { return m_readOnly; }
    bool isJet() const { return m_jet != nullptr; }
    QString fileName() const { return m_fileName; } // without folder and extension
    QString folder() const { return m_folder; }     // ends with '/'
    QString extension() const { return m_extension; }
    QString fullPath() const { return m_folder + m_fileName + m_extension; }

  private:
    int create();
    int openExisting(bool createAllowed);
    int requireUsable() const; // -7 / -11
    // Why the existing file just connected is not a day file (see day_file_check.h); nothing when it is
    // one, and then the connection may write again.
    std::optional<QString> refusalBeforeWriting();
    int refuse(const QString& reason); // message 227 with `reason`, kOpenFailed
    void configure(bool writer);
    // A file in write-ahead-log mode cannot be opened by a user who may only read it once its side
    // files are gone: the engine must make its shared-memory file first. So a connection that may write
    // switches the file back to a rollback journal when it closes it, when no other connection holds it.
    void leaveWriteAheadLog();
    void appendMissingColumns(const QStringList& present);
    void raise(Str::Id text, const QStringList& fields);
    void raiseEngine(Str::Id text, QStringList fields, const SqliteError& error);
    int timeBound(const char* sql, QDateTime& time);

    // The same operations on a Jet file (measure_db_jet.cpp).
    int openJet(bool createAllowed);
    int jetCheckTable();
    int jetCountRows(int& count);
    int jetTimeBound(bool latest, QDateTime& time);
    int jetReadRange(const QStringList& columns, std::optional<QDate> from, std::optional<QDate> to,
                     std::vector<std::vector<CDbSample>>& out);

    std::unique_ptr<SqliteConnection> m_connection;
    std::unique_ptr<JetFile> m_jet; // instead of the connection while a Jet file is open
    // What countAndTimes found, at the data version it was found at; the times invalid where they
    // were not date-times.
    struct Facts {
        qint64 version;
        int count;
        QDateTime first, last;
    };
    std::optional<Facts> m_facts;
    bool m_folderReady = false;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_fileName;
    QString m_folder;
    QString m_extension;

    // The append statement stays prepared while the same names are appended.
    std::unique_ptr<SqliteStatement> m_insert;
    QStringList m_insertNames;
    // Set while the file is open for logging (see fileInUse).
    std::optional<LiveFiles::Key> m_liveKey;
    // The open file, and its side files when opened for logging (see stillAtPath and closeVanished).
    struct SideFile {
        QString suffix;
        LiveFiles::Key key;
    };
    std::optional<LiveFiles::Key> m_fileKey;
    std::vector<SideFile> m_sideFiles;
};
