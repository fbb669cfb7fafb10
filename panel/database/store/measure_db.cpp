#include "database/store/measure_db.h"

#include "core/language.h"
#include "core/paths.h"
#include "database/store/day_file_check.h"
#include "database/store/db_file_format.h"
#include "database/store/db_time.h"
#include "database/store/jet_file.h"
#include "database/store/sqlite_handle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <chrono>
#include <limits>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>
#include <utility>

const QString CMeasureDb::kTableName = QStringLiteral("VX742_table");

namespace {
// A failed write must not leave the logger or the viewer stuck: a writer that meets another writer
// (the viewer's Clear against an append) waits this long before the engine reports the file busy.
constexpr int kBusyTimeoutMs = 10'000;

// Runs `step` again while the engine reports the file busy, up to the busy time-out. Switching a new
// file to write-ahead logging and the first look at it can meet another writer doing the same (two
// panels started together on a new day's file); the engine then answers "busy" at once, without
// waiting on its busy handler.
template <typename Step> void whileBusy(const Step& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        try {
            step();
            return;
        } catch (const SqliteError& error) {
            if ((error.code() & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Source of the failures that CMeasureDb finds itself rather than the engine.
const QString kOwnSource = QStringLiteral("CMeasureDb");

// The files the engine keeps beside a database in write-ahead mode: the log and its shared index.
const QString kSideFileSuffixes[] = {QStringLiteral("-wal"), QStringLiteral("-shm")};

std::vector<CDbField> buildColumns() {
    using T = CDbType;
    return {
        {"Time", Str::Empty, T::DateTime, 0},
        {"Event", Str::Empty, T::Text, 50},
        {"enapower", Str::SeriesActiveEnergyA, T::Float, 0},
        {"enbpower", Str::SeriesActiveEnergyB, T::Float, 0},
        {"encpower", Str::SeriesActiveEnergyC, T::Float, 0},
        {"ppower", Str::SeriesActivePower, T::Float, 0},
        {"vapower", Str::SeriesApparentPower, T::Float, 0},
        {"qpower", Str::SeriesReactivePower, T::Float, 0},
        {"phappower", Str::SeriesActivePowerA, T::Float, 0},
        {"phbppower", Str::SeriesActivePowerB, T::Float, 0},
        {"phcppower", Str::SeriesActivePowerC, T::Float, 0},
        {"cosapower", Str::SeriesCosPhiA, T::Float, 0},
        {"cosbpower", Str::SeriesCosPhiB, T::Float, 0},
        {"coscpower", Str::SeriesCosPhiC, T::Float, 0},
        {"apvtime", Str::SeriesReclosingTimeLeft, T::Integer, 0},
        {"offtime", Str::SeriesTripTimeLeft, T::Integer, 0},
        {"waittime", Str::SeriesWaitTimeLeft, T::Integer, 0},
        {"phacur", Str::SeriesCurrentA, T::Float, 0},
        {"phbcur", Str::SeriesCurrentB, T::Float, 0},
        {"phccur", Str::SeriesCurrentC, T::Float, 0},
        {"zerseqcur", Str::SeriesZeroSequenceCurrent, T::Float, 0},
        {"negseqcur", Str::SeriesNegativeSequenceCurrent, T::Float, 0},
        {"meanphacur", Str::SeriesMeanCurrentA, T::Float, 0},
        {"meanphbcur", Str::SeriesMeanCurrentB, T::Float, 0},
        {"meanphccur", Str::SeriesMeanCurrentC, T::Float, 0},
        {"maxphacur", Str::SeriesHighestMeanCurrentA, T::Float, 0},
        {"maxphbcur", Str::SeriesHighestMeanCurrentB, T::Float, 0},
        {"maxphccur", Str::SeriesHighestMeanCurrentC, T::Float, 0},
        {"lnavol", Str::SeriesLineVoltageA, T::Integer, 0},
        {"lnbvol", Str::SeriesLineVoltageB, T::Integer, 0},
        {"lncvol", Str::SeriesLineVoltageC, T::Integer, 0},
        {"phavol", Str::SeriesPhaseVoltageA, T::Integer, 0},
        {"phbvol", Str::SeriesPhaseVoltageB, T::Integer, 0},
        {"phcvol", Str::SeriesPhaseVoltageC, T::Integer, 0},
        {"posseqvol", Str::SeriesPositiveSequenceVoltage, T::Integer, 0},
        {"negseqvol", Str::SeriesNegativeSequenceVoltage, T::Integer, 0},
        {"zerseqvol", Str::SeriesZeroSequenceVoltage, T::Integer, 0},
        {"freq", Str::SeriesFrequency, T::Float, 0},
        {"device_status", Str::Empty, T::Integer, 0},
        {"device_errors", Str::Empty, T::Integer, 0},
        {"device_version", Str::Empty, T::Integer, 0},
    };
}

// Names come only from the fixed column list, so quoting them is all that is needed.
QString quoted(const QString& name) {
    return u'"' + name + u'"';
}

// The column as it is declared: DATETIME keeps the ISO text as it is, VARCHAR(n) has text affinity.
QString columnDefinition(const CDbField& field) {
    switch (field.type) {
    case CDbType::DateTime:
        return quoted(field.name) + QStringLiteral(" DATETIME");
    case CDbType::Text:
        return quoted(field.name) + QStringLiteral(" VARCHAR(%1)").arg(field.definedSize);
    case CDbType::Float:
        return quoted(field.name) + QStringLiteral(" REAL");
    case CDbType::Integer:
        return quoted(field.name) + QStringLiteral(" INTEGER");
    }
    return quoted(field.name);
}

std::string utf8(const QString& sql) {
    return sql.toStdString();
}

// String-table messages are printf-style formats; only "%s" fields occur in the database's messages.
QString fillFields(QString format, const QStringList& fields) {
    qsizetype from = 0;
    for (const QString& field : fields) {
        const qsizetype at = format.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        format.replace(at, 2, field);
        from = at + field.size();
    }
    format.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return format;
}

void bindValue(SqliteStatement& statement, int index, const CDbValue& value) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                statement.bindNull(index);
            else if constexpr (std::is_same_v<V, QDateTime>)
                v.isValid() ? statement.bindText(index, DbTime::toText(v)) : statement.bindNull(index);
            else if constexpr (std::is_same_v<V, QString>)
                statement.bindText(index, v);
            else if constexpr (std::is_same_v<V, double>)
                statement.bindDouble(index, v);
            else
                statement.bindInt64(index, v);
        },
        value);
}

// Failures that mean "this folder or file cannot be written", after which a reader may still read.
bool isWriteRefusal(const SqliteError& error) {
    const int primary = error.code() & 0xFF;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

QString immutableUri(const QString& path) {
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
           QStringLiteral("?immutable=1");
}
// "Time", "Event" and the columns, for the SELECT of a read; nothing when a name is not a column of
// the table (names go into the statement, so only the table's own are taken).
std::optional<QString> rowSelection(const QStringList& columns) {
    if (columns.isEmpty())
        return std::nullopt;
    QStringList selected{QStringLiteral("\"Time\""), QStringLiteral("\"Event\"")};
    for (const QString& column : columns) {
        if (CMeasureDb::columnIndex(column) < 0)
            return std::nullopt;
        selected << quoted(column);
    }
    return selected.join(QStringLiteral(", "));
}

// Written from the dates directly: a local midnight that a clock change skips is still a bound.
QString lowerBound(const QDate& from) {
    return from.toString(u"yyyy-MM-dd") + QStringLiteral(" 00:00:00");
}
QString upperBound(const QDate& to) {
    return lowerBound(to.addDays(1));
}

// SELECT `what` of the rows from the start of `from` to the end of `to`, both optional, bound as
// parameters. The stored times are zero-padded ISO texts, so text order is time order. The upper
// bound is the next midnight, exclusive: every moment of the last day is included.
SqliteStatement rangeStatement(const SqliteConnection& connection, const QString& what,
                               std::optional<QDate> from, std::optional<QDate> to, bool inTimeOrder) {
    QStringList conditions;
    if (from)
        conditions << QStringLiteral("\"Time\" >= ?1");
    if (to)
        conditions << QStringLiteral("\"Time\" < ?2");
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(what, quoted(CMeasureDb::kTableName));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    if (inTimeOrder)
        sql += QStringLiteral(" ORDER BY \"Time\" ASC");
    SqliteStatement statement = connection.prepare(utf8(sql));
    if (from)
        statement.bindText(1, lowerBound(*from));
    if (to)
        statement.bindText(2, upperBound(*to));
    return statement;
}

// The range's condition as the engine applies it to "Time" (numeric affinity, which leaves these
// bounds texts): NULL passes no bound, a number sorts before every text and a blob after, and texts
// compare byte by byte.
class RangeFilter {
  public:
    RangeFilter(std::optional<QDate> from, std::optional<QDate> to)
        : m_from(from ? lowerBound(*from).toStdString() : std::string()),
          m_to(to ? upperBound(*to).toStdString() : std::string()), m_hasFrom(from), m_hasTo(to) {}
    bool holds(const SqliteStatement& statement, int column) const {
        switch (statement.columnType(column)) {
        case SQLITE_TEXT: {
            const std::string_view text = statement.columnUtf8(column);
            return (!m_hasFrom || text >= m_from) && (!m_hasTo || text < m_to);
        }
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return !m_hasFrom;
        case SQLITE_BLOB:
            return !m_hasTo;
        default:
            return !m_hasFrom && !m_hasTo;
        }
    }

  private:
    std::string m_from, m_to;
    bool m_hasFrom, m_hasTo;
};

// While it lives, the engine asks `stop` now and then during a long step (a sort) and gives up when it
// is set.
class StopWhileStepping {
  public:
    StopWhileStepping(sqlite3* db, const std::atomic<bool>* stop) : m_db(stop ? db : nullptr) {
        if (m_db)
            sqlite3_progress_handler(m_db, 10'000, &StopWhileStepping::asked,
                                     const_cast<std::atomic<bool>*>(stop));
    }
    ~StopWhileStepping() {
        if (m_db)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    StopWhileStepping(const StopWhileStepping&) = delete;
    StopWhileStepping& operator=(const StopWhileStepping&) = delete;

  private:
    static int asked(void* stop) { return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0; }
    sqlite3* m_db;
};

} // namespace

CMeasureDb::CMeasureDb() = default;

CMeasureDb::~CMeasureDb() {
    close();
}

QString CMeasureDb::messageCaption() {
    return S(Str::DatabaseViewerCaption);
}

const std::vector<CDbField>& CMeasureDb::columns() {
    static const std::vector<CDbField> list = buildColumns();
    return list;
}

int CMeasureDb::columnIndex(const QString& name) {
    const auto& list = columns();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

QString CMeasureDb::dayBaseName(const QDate& day) {
    return QStringLiteral("VX742_db(%1%2%3)")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year(), 4, 10, QLatin1Char('0'));
}

QString CMeasureDb::dayFileName(const QDate& day) {
    return dayBaseName(day) + QStringLiteral(".mdb");
}

void CMeasureDb::raise(Str::Id text, const QStringList& fields) {
    if (onMessage)
        onMessage(fillFields(S(text), fields));
}

void CMeasureDb::raiseEngine(Str::Id text, QStringList fields, const SqliteError& error) {
    fields << error.source() << error.description();
    raise(text, fields);
}

int CMeasureDb::requireUsable() const {
    if (!m_open || (!m_connection && !m_jet))
        return kNotOpen;
    if (!m_folderReady)
        return kFolderNotReady;
    return kOk;
}

bool CMeasureDb::setPath(const QString& path) {
    close();
    m_folderReady = false;
    const QString full =
        path.isEmpty() ? AppPaths::defaultDatabaseFolder() + u'/' + dayFileName(QDate::currentDate()) : path;
    const QFileInfo info(full);
    m_fileName = info.completeBaseName();
    m_extension = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    m_folder = info.absolutePath();
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';

    // One level only: a missing parent is the user's mistake and is reported, not silently built.
    if (!QFileInfo(m_folder).isDir() && !QDir().mkdir(m_folder)) {
        m_fileName.clear();
        m_folder.clear();
        m_extension.clear();
        raise(Str::DbFolderUncreatable, {full});
        return false;
    }
    m_folderReady = true;
    return true;
}

int CMeasureDb::open(bool createAllowed) {
    if (m_open)
        return kAlreadyOpen;
    if (!m_folderReady)
        return kFolderNotReady;
    if (m_fileName.isEmpty() || m_folder.isEmpty() || m_extension.isEmpty())
        return kPathIncomplete;
    const int rc = createAllowed && !QFileInfo::exists(fullPath()) ? create() : openExisting(createAllowed);
    if (rc != kOk)
        return rc;
    m_fileKey = LiveFiles::keyOf(fullPath());
    if (createAllowed) {
        m_liveKey = LiveFiles::add(fullPath());
        for (const QString& suffix : kSideFileSuffixes)
            if (const std::optional<LiveFiles::Key> key = LiveFiles::keyOf(fullPath() + suffix))
                m_sideFiles.push_back({suffix, *key});
    }
    return rc;
}

bool CMeasureDb::stillAtPath() const {
    return m_open && m_fileKey && LiveFiles::keyOf(fullPath()) == m_fileKey;
}

void CMeasureDb::closeVanished() {
    raise(Str::DbFileVanished, {fullPath()});
    const std::vector<SideFile> sideFiles = std::exchange(m_sideFiles, {});
    close();
    for (const SideFile& side : sideFiles) {
        const QString path = fullPath() + side.suffix;
        if (LiveFiles::keyOf(path) == side.key)
            QFile::remove(path);
    }
}

int CMeasureDb::longestPathBytes() {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 0;
}

void CMeasureDb::configure(bool writer) {
    m_connection->exec(("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs)).c_str());
    if (writer) {
        // Where write-ahead logging is impossible (no shared memory on the file system) the engine
        // keeps its rollback journal, which synchronous=FULL makes crash-safe as well.
        whileBusy([&] { m_connection->queryText("PRAGMA journal_mode = WAL"); });
    }
    m_connection->exec("PRAGMA synchronous = FULL");
    // Opening is lazy: reading the schema is what finds a file that is not a database.
    whileBusy([&] { m_connection->queryText("SELECT count(*) FROM sqlite_master"); });
}

int CMeasureDb::create() {
    try {
        m_connection =
            std::make_unique<SqliteConnection>(fullPath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        configure(true);
    } catch (const SqliteError& error) {
        m_connection.reset();
        raiseEngine(Str::DbFileUncreatable, {fullPath()}, error);
        return kCreateFailed;
    }
    m_open = true;
    m_readOnly = false;
    return kOk;
}

std::optional<QString> CMeasureDb::refusalBeforeWriting() {
    sqlite3* db = m_connection->get();
    // Until the file is known to be a day file the connection writes nothing, not even at its close,
    // where the engine would copy a log it has replayed into the file.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_connection->exec("PRAGMA query_only = 1");
    m_connection->exec(("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs)).c_str());
    std::optional<QString> refusal;
    whileBusy([&] { refusal = whyNotADayFile(*m_connection, fullPath()); });
    if (!refusal) {
        m_connection->exec("PRAGMA query_only = 0");
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    }
    return refusal;
}

int CMeasureDb::refuse(const QString& reason) {
    m_connection.reset(); // without a checkpoint: see refusalBeforeWriting
    raise(Str::DbFileUnopenable, {fullPath(), kOwnSource, reason});
    return kOpenFailed;
}

int CMeasureDb::openExisting(bool createAllowed) {
    // A reader's connection takes no lock of its own around each call: the object is used by one
    // thread at a time, and a long read would take a pair of them for every value it looks at.
    const int ownLocks = createAllowed ? 0 : SQLITE_OPEN_NOMUTEX;
    try {
        m_connection = std::make_unique<SqliteConnection>(fullPath(), SQLITE_OPEN_READWRITE | ownLocks);
        // Told by the content, read through the connection: nothing may open the file beside the engine.
        if (dbFileFormatOf(*m_connection) == DbFileFormat::Jet) {
            m_connection.reset();
            return openJet(createAllowed);
        }
        if (const std::optional<QString> reason = refusalBeforeWriting())
            return refuse(*reason);
        configure(createAllowed);
        // A change is written through a journal beside the file: a folder that refuses new files
        // makes a writable file read-only all the same.
        m_readOnly = sqlite3_db_readonly(m_connection->get(), "main") == 1 ||
                     ::access(QFile::encodeName(m_folder).constData(), W_OK) != 0;
    } catch (const SqliteError& error) {
        m_connection.reset();
        // A reader in a folder it cannot write cannot make the engine's side files; the file is then
        // read as it stands (nobody can be appending to it through that folder either).
        if (!createAllowed && isWriteRefusal(error)) {
            try {
                m_connection = std::make_unique<SqliteConnection>(
                    immutableUri(fullPath()), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | ownLocks);
                if (const std::optional<QString> reason = refusalBeforeWriting())
                    return refuse(*reason);
                configure(false);
                m_readOnly = true;
                m_open = true;
                return kOk;
            } catch (const SqliteError&) {
                m_connection.reset();
            }
        }
        raiseEngine(Str::DbFileUnopenable, {fullPath()}, error);
        return kOpenFailed;
    }
    m_open = true;
    return kOk;
}

void CMeasureDb::leaveWriteAheadLog() {
    if (!m_connection || m_readOnly || !stillAtPath())
        return;
    try {
        // Asked once, never waited for: another connection that holds the file refuses the switch.
        m_connection->exec("PRAGMA busy_timeout = 0");
        if (m_connection->queryText("PRAGMA journal_mode") == QLatin1String("wal"))
            m_connection->queryText("PRAGMA journal_mode = DELETE");
    } catch (const SqliteError&) {
        // Held elsewhere: the file stays in write-ahead-log mode, as readable as it was, and the close
        // of whoever holds it tries again.
    }
}

void CMeasureDb::close() {
    LiveFiles::remove(std::exchange(m_liveKey, std::nullopt));
    m_insert.reset();
    m_insertNames.clear();
    leaveWriteAheadLog();
    if (m_connection)
        m_connection->close();
    m_connection.reset();
    m_jet.reset();
    m_facts.reset();
    m_open = false;
    m_readOnly = false;
    m_fileKey.reset();
    m_sideFiles.clear();
}

bool CMeasureDb::fileInUse(const QString& path) {
    if (LiveFiles::contains(path))
        return true;
    try {
        SqliteConnection probe(path, SQLITE_OPEN_READWRITE);
        if (dbFileFormatOf(probe) != DbFileFormat::Sqlite)
            return false;
        // A look only: the last connection's close would otherwise copy the log into the file.
        sqlite3_db_config(probe.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // In exclusive locking mode the first read asks for the exclusive lock of a write-ahead-logged
        // file; without a busy time-out any other connection's shared lock refuses it at once.
        probe.exec("PRAGMA locking_mode = EXCLUSIVE");
        probe.queryText("SELECT count(*) FROM sqlite_master");
    } catch (const SqliteError& error) {
        const int primary = error.code() & 0xFF;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }
    return false;
}

int CMeasureDb::createTable() {
    if (const int rc = requireUsable())
        return rc;
    if (m_jet) {
        raise(Str::DbTableUncreatable,
              {kTableName, JetFile::engineName(), QStringLiteral("Jet files are read only.")});
        return kCreateTableFailed;
    }
    m_facts.reset();
    QStringList definitions;
    for (const CDbField& field : columns())
        definitions << columnDefinition(field);
    const QString sql = QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(quoted(kTableName), definitions.join(QStringLiteral(", ")));
    try {
        m_connection->exec(utf8(sql).c_str());
    } catch (const SqliteError& error) {
        raiseEngine(Str::DbTableUncreatable, {kTableName}, error);
        return kCreateTableFailed;
    }
    return kOk;
}

void CMeasureDb::appendMissingColumns(const QStringList& present) {
    m_facts.reset();
    for (const CDbField& field : columns()) {
        if (present.contains(field.name))
            continue;
        const QString sql =
            QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoted(kTableName), columnDefinition(field));
        m_connection->exec(utf8(sql).c_str());
    }
}

int CMeasureDb::checkTable(bool createAllowed) {
    if (const int rc = requireUsable())
        return rc;
    if (m_jet)
        return jetCheckTable();
    try {
        // A writer looks and changes under the write lock, so that two writers meeting on a new file
        // (two panels started together, or the first row of a new day) do not both make the table: the
        // second waits (busy time-out) and then finds it made.
        std::optional<SqliteTransaction> transaction;
        if (createAllowed && !m_readOnly)
            transaction.emplace(*m_connection);
        // sqlite_master compares names byte for byte, unlike the engine's own name lookup.
        SqliteStatement find =
            m_connection->prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
        find.bindText(1, kTableName);
        if (!find.step()) {
            if (!createAllowed)
                return kTableInvalid;
            find = SqliteStatement();
            if (const int rc = createTable())
                return rc;
            if (transaction) {
                try {
                    transaction->commit();
                } catch (const SqliteError& error) {
                    raiseEngine(Str::DbTableUncreatable, {kTableName}, error);
                    return kCreateTableFailed;
                }
            }
            return kOk;
        }

        QStringList present;
        SqliteStatement info = m_connection->prepare("SELECT name FROM pragma_table_info(?1)");
        info.bindText(1, kTableName);
        while (info.step())
            present << info.columnText(0);

        bool complete = true;
        for (const CDbField& field : columns())
            complete = complete && present.contains(field.name);
        if (complete)
            return kOk;
        if (!createAllowed)
            return kTableInvalid;
        appendMissingColumns(present);
        if (transaction)
            transaction->commit();
    } catch (const SqliteError& error) {
        raiseEngine(Str::DbTableUnopenable, {kTableName}, error);
        return kTableInvalid;
    }
    return kOk;
}

int CMeasureDb::appendRow(const QStringList& names, const std::vector<CDbValue>& values) {
    if (const int rc = requireUsable())
        return rc;
    m_facts.reset();
    bool known = !names.isEmpty() && qsizetype(values.size()) == names.size();
    for (const QString& name : names)
        known = known && columnIndex(name) >= 0;
    if (!known) {
        raise(Str::DbInsertFailed,
              {kOwnSource, QStringLiteral("The row does not match the columns of %1.").arg(kTableName)});
        return kAppendFailed;
    }
    if (m_jet) {
        raise(Str::DbInsertFailed, {JetFile::engineName(), QStringLiteral("Jet files are read only.")});
        return kAppendFailed;
    }
    try {
        if (!m_insert || m_insertNames != names) {
            m_insert.reset();
            QStringList columnList, placeholders;
            for (const QString& name : names) {
                columnList << quoted(name);
                placeholders << QStringLiteral("?");
            }
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoted(kTableName), columnList.join(u','), placeholders.join(u','));
            m_insert = std::make_unique<SqliteStatement>(m_connection->prepare(utf8(sql)));
            m_insertNames = names;
        }
        for (size_t i = 0; i < values.size(); ++i)
            bindValue(*m_insert, int(i) + 1, values[i]);
        m_insert->step();
        m_insert->reset();
    } catch (const SqliteError& error) {
        if (m_insert)
            m_insert->reset();
        raiseEngine(Str::DbInsertFailed, {}, error);
        return kAppendFailed;
    }
    return kOk;
}

int CMeasureDb::countRows(int& count) {
    if (requireUsable() != kOk)
        return kReadFailed;
    if (m_jet)
        return jetCountRows(count);
    try {
        SqliteStatement statement = m_connection->prepare(utf8("SELECT count(*) FROM " + quoted(kTableName)));
        statement.step();
        count = int(statement.columnInt64(0));
    } catch (const SqliteError&) {
        return kReadFailed;
    }
    return kOk;
}

int CMeasureDb::timeBound(const char* aggregate, QDateTime& time) {
    if (requireUsable() != kOk)
        return kReadFailed;
    try {
        SqliteStatement statement = m_connection->prepare(utf8(
            QStringLiteral("SELECT %1(\"Time\") FROM %2").arg(QLatin1String(aggregate), quoted(kTableName))));
        if (!statement.step() || statement.isNull(0))
            return kReadFailed;
        const QDateTime value = DbTime::fromText(statement.columnText(0));
        if (!value.isValid())
            return kReadFailed;
        time = value;
    } catch (const SqliteError&) {
        return kReadFailed;
    }
    return kOk;
}

int CMeasureDb::countAndTimes(int& count, QDateTime& first, QDateTime& last) {
    if (requireUsable() != kOk)
        return kReadFailed;
    if (m_jet) {
        firstTime(first);
        lastTime(last);
        return countRows(count);
    }
    try {
        // Asked before the pass, so that a change that comes during it shows as a new version.
        const qint64 version = m_connection->queryText("PRAGMA data_version").toLongLong();
        if (!m_facts || m_facts->version != version) {
            m_facts.reset();
            SqliteStatement statement = m_connection->prepare(
                utf8(QStringLiteral("SELECT count(*), min(\"Time\"), max(\"Time\") FROM %1")
                         .arg(quoted(kTableName))));
            statement.step();
            Facts facts{version, int(statement.columnInt64(0)), {}, {}};
            for (const auto& [column, time] : {std::pair{1, &facts.first}, std::pair{2, &facts.last}})
                if (!statement.isNull(column))
                    *time = DbTime::fromText(statement.columnText(column));
            m_facts = facts;
        }
    } catch (const SqliteError&) {
        return kReadFailed;
    }
    count = m_facts->count;
    for (const auto& [found, time] : {std::pair{&m_facts->first, &first}, std::pair{&m_facts->last, &last}})
        if (found->isValid())
            *time = *found;
    return kOk;
}

int CMeasureDb::firstTime(QDateTime& time) {
    if (m_jet && requireUsable() == kOk)
        return jetTimeBound(false, time);
    return timeBound("min", time);
}

int CMeasureDb::lastTime(QDateTime& time) {
    if (m_jet && requireUsable() == kOk)
        return jetTimeBound(true, time);
    return timeBound("max", time);
}

int CMeasureDb::clear() {
    if (const int rc = requireUsable())
        return rc;
    m_facts.reset();
    if (m_jet)
        return kReadFailed; // nothing can be deleted from a Jet file
    try {
        m_connection->exec(utf8("DELETE FROM " + quoted(kTableName)).c_str());
    } catch (const SqliteError&) {
        return kReadFailed;
    }
    return kOk;
}

int CMeasureDb::readRange(const QString& column, std::optional<QDate> from, std::optional<QDate> to,
                          std::vector<CDbSample>& out) {
    std::vector<std::vector<CDbSample>> columns;
    const int rc = readRange(QStringList{column}, from, to, columns);
    out = columns.empty() ? std::vector<CDbSample>() : std::move(columns.front());
    return rc;
}

int CMeasureDb::readRange(const QStringList& columns, std::optional<QDate> from, std::optional<QDate> to,
                          std::vector<std::vector<CDbSample>>& out) {
    out.assign(std::size_t(columns.size()), {});
    const std::optional<QString> what = rowSelection(columns);
    if (requireUsable() != kOk || !what)
        return kReadFailed;
    if (m_jet)
        return jetReadRange(columns, from, to, out);

    try {
        SqliteStatement statement = rangeStatement(*m_connection, *what, from, to, true);
        while (statement.step()) {
            CDbSample sample;
            if (!statement.isNull(0))
                sample.time = DbTime::dayCountFromText(statement.columnUtf8(0));
            sample.event = statement.columnText(1);
            for (int c = 0; c < columns.size(); ++c) {
                sample.value = statement.isNull(2 + c) ? std::nullopt
                                                       : std::optional<double>(statement.columnDouble(2 + c));
                out[std::size_t(c)].push_back(sample);
            }
        }
    } catch (const SqliteError& error) {
        raiseEngine(Str::DbReadFailed, {}, error);
        return kReadFailed;
    }
    return kOk;
}

int CMeasureDb::countRows(std::optional<QDate> from, std::optional<QDate> to, int& count) {
    if (requireUsable() != kOk)
        return kReadFailed;
    if (m_jet)
        return jetCountRows(count);
    try {
        SqliteStatement statement =
            rangeStatement(*m_connection, QStringLiteral("count(*)"), from, to, false);
        statement.step();
        count = int(statement.columnInt64(0));
    } catch (const SqliteError&) {
        return kReadFailed;
    }
    return kOk;
}

int CMeasureDb::readRows(const QStringList& columns, std::optional<QDate> from, std::optional<QDate> to,
                         CDbRowReader& reader, const std::atomic<bool>* stop, bool rangeHoldsAll) {
    const std::optional<QString> what = rowSelection(columns);
    if (requireUsable() != kOk || !what)
        return kReadFailed;
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::vector<double> values(std::size_t(columns.size()));
    CDbRow current{0.0, false, values.data()};
    if (m_jet) {
        std::vector<std::vector<CDbSample>> rows(std::size_t(columns.size()));
        const int rc = jetReadRange(columns, from, to, rows);
        reader.begin();
        for (std::size_t r = 0; r < rows.front().size(); ++r) {
            if (stopped())
                return kStopped;
            const CDbSample& first = rows.front()[r];
            if (!first.time)
                continue;
            for (std::size_t c = 0; c < values.size(); ++c)
                values[c] = rows[c][r].value.value_or(std::numeric_limits<double>::quiet_NaN());
            current.time = *first.time;
            current.sessionStart = first.event == QLatin1String("EVENT_START");
            reader.row(current);
        }
        return rc;
    }
    try {
        const StopWhileStepping watch(m_connection->get(), stop);
        const RangeFilter range(from, to);
        for (const bool sorted : {false, true}) {
            // The engine sorts only the rows of the range.
            const bool filterHere = rangeHoldsAll && !sorted;
            SqliteStatement statement =
                filterHere ? rangeStatement(*m_connection, *what, std::nullopt, std::nullopt, false)
                           : rangeStatement(*m_connection, *what, from, to, sorted);
            reader.begin();
            DbTime::TextReader parse;
            std::string previous; // the time text of the row before, while the stored order is tried
            bool inOrder = true;
            while (inOrder && statement.step()) {
                if (stopped())
                    return kStopped;
                if (filterHere && !range.holds(statement, 0))
                    continue;
                const std::string_view text = statement.columnUtf8(0);
                const auto time = parse(text);
                if (!time)
                    continue;
                if (!sorted) {
                    // Compared as the engine's ORDER BY compares texts, byte by byte.
                    if (text < std::string_view(previous)) {
                        inOrder = false;
                        break;
                    }
                    previous.assign(text);
                }
                current.time = *time;
                current.sessionStart = statement.columnUtf8(1) == "EVENT_START";
                for (std::size_t c = 0; c < values.size(); ++c)
                    values[c] =
                        statement.columnDoubleOr(2 + int(c), std::numeric_limits<double>::quiet_NaN());
                reader.row(current);
            }
            if (inOrder)
                return kOk;
        }
    } catch (const SqliteError& error) {
        if (stopped())
            return kStopped; // the engine gave up because it was asked to
        raiseEngine(Str::DbReadFailed, {}, error);
        return kReadFailed;
    }
    return kOk;
}
