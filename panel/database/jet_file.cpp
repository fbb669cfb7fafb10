/*
 * Reads the user tables of a Jet file with mdbtools, parsing in a short-lived child process so
 * that a crash or endless loop on a damaged file costs one answer and not this process.
 * JetFile::open lists tables and columns once and keeps the list; readRows looks names up there,
 * then starts another child that opens the file again. The child builds a QDataStream in memory
 * and sends it through a pipe, and the parent decodes it. Writer and reader must change together,
 * in field order and integer widths.
 */
#include "jet_file.h"

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mdbtools.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------------------
// The library itself; these run only in the child process.

struct Handle {
    // Owns the open database and its catalogue. Declare it before a TableDef, so that the table
    // definition is freed while the database is still open.
    MdbHandle* mdb = nullptr;
    ~Handle() {
        if (mdb)
            mdb_close(mdb);
    }
};

struct TableDef {
    MdbTableDef* def = nullptr;
    ~TableDef() {
        if (def)
            mdb_free_tabledef(def);
    }
};

// A false return can leave handle.mdb set, when the file opens but its catalogue does not load;
// Handle's destructor closes it then.
bool openFile(const QString& path, Handle& handle, QString& error) {
    handle.mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!handle.mdb) {
        error = QStringLiteral("The file cannot be read as a Jet database.");
        return false;
    }
    if (!mdb_read_catalog(handle.mdb, MDB_TABLE)) {
        error = QStringLiteral("The catalogue of the Jet database cannot be read.");
        return false;
    }
    // Makes bound Yes/No columns arrive as "1" or "0", the text valueOf compares with.
    mdb_set_boolean_fmt_numbers(handle.mdb);
    return true;
}

// The entries stay owned by the handle, so the returned pointers must not outlive it.
std::vector<MdbCatalogEntry*> userTableEntries(MdbHandle* mdb) {
    std::vector<MdbCatalogEntry*> entries;
    for (unsigned i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            entries.push_back(entry);
    }
    return entries;
}

bool readTableDef(MdbCatalogEntry* entry, TableDef& table) {
    table.def = mdb_read_table(entry);
    return table.def && mdb_read_columns(table.def);
}

MdbColumn* columnAt(MdbTableDef* table, unsigned index) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
}

// Takes over a string the library allocated: it is copied, then released with g_free, so the
// argument must not be used afterwards.
QString takeText(char* text) {
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// The current row's value of a column. Fixed-size values are read from the page as stored, so that
// numbers and date-times keep every bit; text goes through the library's own conversion.
JetValue valueOf(MdbHandle* mdb, MdbColumn* col, const std::vector<char>& boolText) {
    // Settled before the length test, because the value comes from the bound text and not from the
    // page; a Yes/No column therefore gives 0 or 1, not NULL.
    if (col->col_type == MDB_BOOL)
        return std::int64_t(!boolText.empty() && std::strcmp(boolText.data(), "1") == 0 ? 1 : 0);
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    if (len == 0)
        return std::monostate{};
    void* page = mdb->pg_buf;
    switch (col->col_type) {
    case MDB_BYTE:
        return std::int64_t(mdb->pg_buf[start]);
    case MDB_INT:
        // Narrowing to 16 bits restores the sign: the bit pattern FFFF becomes -1, not 65535.
        return std::int64_t(std::int16_t(mdb_get_int16(page, start)));
    case MDB_LONGINT:
        return std::int64_t(std::int32_t(mdb_get_int32(page, start)));
    case MDB_FLOAT:
        return double(mdb_get_single(page, start));
    case MDB_DOUBLE:
        return mdb_get_double(page, start);
    case MDB_DATETIME:
        return JetDateTime{mdb_get_double(page, start)};
    case MDB_MONEY:
        return takeText(mdb_money_to_string(mdb, start)).toDouble();
    case MDB_NUMERIC:
        return takeText(mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec)).toDouble();
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_REPID:
        return takeText(mdb_col_to_string(mdb, page, start, col->col_type, len));
    default:
        return std::monostate{};
    }
}

// ---------------------------------------------------------------------------------------------------
// What a child hands back: a stream of these tags and values.

enum Tag : quint8 { TagNull, TagInteger, TagNumber, TagText, TagDateTime, TagRow, TagEnd };

void writeValue(QDataStream& out, const JetValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value))
        out << quint8(TagInteger) << qint64(*i);
    else if (const auto* d = std::get_if<double>(&value))
        out << quint8(TagNumber) << *d;
    else if (const auto* t = std::get_if<QString>(&value))
        out << quint8(TagText) << *t;
    else if (const auto* dt = std::get_if<JetDateTime>(&value))
        out << quint8(TagDateTime) << dt->days;
    else
        out << quint8(TagNull);
}

// Mirror of writeValue. An unknown tag or a read past the end gives NULL rather than an error, so
// callers must check the stream's status before using the value.
JetValue readValue(QDataStream& in) {
    quint8 tag = TagNull;
    in >> tag;
    switch (tag) {
    case TagInteger: {
        qint64 i = 0;
        in >> i;
        return std::int64_t(i);
    }
    case TagNumber: {
        double d = 0;
        in >> d;
        return d;
    }
    case TagText: {
        QString t;
        in >> t;
        return t;
    }
    case TagDateTime: {
        double d = 0;
        in >> d;
        return JetDateTime{d};
    }
    default:
        return std::monostate{};
    }
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // A pipe may take fewer bytes than offered: if 65536 of 100000 go through, the next round
    // offers the remaining 34464.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// Runs `work` in a child process and returns what it wrote to its stream; nothing, with `error` set,
// when the child failed, crashed or was still running at the deadline (it is then killed). The child
// touches nothing of this process but the library and its own memory, and leaves through _exit.
std::optional<QByteArray> inChild(std::chrono::milliseconds deadline,
                                  const std::function<bool(QDataStream&)>& work, QString& error) {
    int fds[2];
    // Close-on-exec keeps the write end out of programs this process starts meanwhile; a stray
    // copy there would hold back the end of file that the loop below waits for.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("No pipe for the Jet reader: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        error = QStringLiteral("No process for the Jet reader: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        // The library's warnings about a damaged file can run to millions of lines.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            ::dup2(quiet, STDERR_FILENO);
        QByteArray answer;
        bool ok = false;
        {
            // The answer is sent once the work is done, so the child's memory grows with the table
            // it reads.
            QDataStream out(&answer, QIODevice::WriteOnly);
            ok = work(out);
        }
        // writeAll stands first so that the answer is sent even when the work reported failure;
        // exit code 0 needs both to succeed.
        ok = writeAll(fds[1], answer) && ok;
        ::_exit(ok ? 0 : 1);
    }

    ::close(fds[1]);
    // The parent's own write end has to be closed by now: while it stayed open, read would not
    // report the end of the answer and the loop would run to the deadline.
    QByteArray answer;
    bool timedOut = false;
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // The cap keeps the wait within poll's int argument; a deadline beyond 1,000,000 ms just
        // goes round the loop again.
        const int ready = ::poll(&p, 1, int(std::min<std::int64_t>(left.count(), 1'000'000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue; // the deadline is checked above
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the write end is closed, whether the child finished or crashed, so the exit
        // status below decides if these bytes count as an answer.
        if (n <= 0)
            break; // end of the answer
        answer.append(buffer, qsizetype(n));
    }
    ::close(fds[0]);
    // Killed before the wait, which would otherwise block for as long as a hung child runs.
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        error = QStringLiteral("Reading the file took longer than %1 s; it may be damaged.")
                    .arg(double(deadline.count()) / 1000.0);
        return std::nullopt;
    }
    // A child ended by a signal fails WIFEXITED, so a crash in the library lands here along with a
    // nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = QStringLiteral("The Jet reader failed on this file; it may be damaged.");
        return std::nullopt;
    }
    return answer;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

JetFile::JetFile(QString path, std::chrono::milliseconds deadline, std::vector<Table> tables)
    : m_path(std::move(path)), m_deadline(deadline), m_tables(std::move(tables)) {}
JetFile::~JetFile() = default;

QString JetFile::engineName() {
    return QStringLiteral("mdbtools %1").arg(QString::fromLatin1(mdb_get_version()));
}

std::unique_ptr<JetFile> JetFile::open(const QString& path, QString* error,
                                       std::chrono::milliseconds deadline) {
    // Empty text means success; a failed child, a refused file and a broken stream each fill it,
    // and the result below depends on it alone.
    QString failure;
    // The child lists the user tables with their columns, or its failure as a text.
    const auto answer = inChild(
        deadline,
        [&](QDataStream& out) {
            Handle handle;
            QString why;
            if (!openFile(path, handle, why)) {
                // Returns true despite the failure: exit code 0 lets the parent read the reason
                // from the stream, where false would replace it with inChild's general message.
                out << false << why;
                return true;
            }
            out << true;
            for (MdbCatalogEntry* entry : userTableEntries(handle.mdb)) {
                TableDef table;
                if (!readTableDef(entry, table))
                    continue; // a table that cannot be read is as good as absent
                // One record per table: TagRow, the name, the column count, then name, type and
                // size for that many columns.
                out << quint8(TagRow) << QString::fromUtf8(entry->object_name)
                    << quint32(table.def->num_cols);
                for (unsigned i = 0; i < table.def->num_cols; ++i) {
                    MdbColumn* col = columnAt(table.def, i);
                    out << QString::fromUtf8(col->name) << qint32(col->col_type) << qint32(col->col_size);
                }
            }
            out << quint8(TagEnd);
            return true;
        },
        failure);

    std::vector<Table> tables;
    if (answer) {
        QDataStream in(*answer);
        bool opened = false;
        in >> opened;
        if (!opened) {
            in >> failure;
        } else {
            quint8 tag = TagEnd;
            // The comma reads the next tag before testing it. A stream cut short yields tag 0,
            // which is TagNull, so the loop stops and the check after it reports an incomplete
            // answer.
            while ((in >> tag, tag == TagRow) && in.status() == QDataStream::Ok) {
                Table table;
                quint32 count = 0;
                in >> table.name >> count;
                for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                    JetColumn column;
                    qint32 type = 0, size = 0;
                    in >> column.name >> type >> size;
                    column.type = type;
                    column.size = size;
                    table.columns.push_back(std::move(column));
                }
                tables.push_back(std::move(table));
            }
            if (tag != TagEnd || in.status() != QDataStream::Ok)
                failure = QStringLiteral("The Jet reader gave an incomplete answer.");
        }
    }
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return nullptr;
    }
    return std::unique_ptr<JetFile>(new JetFile(path, deadline, std::move(tables)));
}

const JetFile::Table* JetFile::table(const QString& name) const {
    // The catalogue's own lookup ignores case; a table name must match exactly here.
    for (const Table& t : m_tables)
        if (t.name == name)
            return &t;
    return nullptr;
}

QStringList JetFile::userTables() const {
    QStringList names;
    for (const Table& t : m_tables)
        names << t.name;
    return names;
}

std::optional<std::vector<JetColumn>> JetFile::columns(const QString& name) const {
    const Table* t = table(name);
    return t ? std::optional<std::vector<JetColumn>>(t->columns) : std::nullopt;
}

// `row` runs in this process after the child has ended, so it may change the caller's data. Some
// rows may already have been handed over when false is returned; treat them as complete on true
// alone. An empty table gives true without a call.
bool JetFile::readRows(const QString& tableName, const QStringList& columnNames,
                       const std::function<void(const std::vector<JetValue>& values)>& row,
                       QString* error) const {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const Table* t = table(tableName);
    if (!t)
        return fail(QStringLiteral("The table %1 cannot be read.").arg(tableName));
    // Where each wanted column sits in the table.
    std::vector<unsigned> positions;
    for (const QString& name : columnNames) {
        unsigned found = 0;
        while (found < t->columns.size() && t->columns[found].name != name)
            ++found;
        if (found == t->columns.size())
            return fail(QStringLiteral("The table %1 has no column %2.").arg(tableName, name));
        positions.push_back(found);
    }

    QString failure;
    const auto answer = inChild(
        m_deadline,
        [&](QDataStream& out) {
            Handle handle;
            QString why;
            MdbCatalogEntry* entry = nullptr;
            if (openFile(m_path, handle, why))
                for (MdbCatalogEntry* e : userTableEntries(handle.mdb))
                    if (QString::fromUtf8(e->object_name) == tableName)
                        entry = e;
            TableDef def;
            // The positions come from the list made by open, and the file may have changed since.
            // Requiring the same column count keeps them within the table, as columnAt checks no
            // bounds.
            if (!entry || !readTableDef(entry, def) || def.def->num_cols != t->columns.size()) {
                out << quint8(TagEnd) << false;
                return true;
            }
            // Yes/No columns are bound: the library hands their value over only as text.
            std::vector<std::vector<char>> boolTexts(positions.size());
            for (std::size_t w = 0; w < positions.size(); ++w)
                if (columnAt(def.def, positions[w])->col_type == MDB_BOOL) {
                    // The library writes its text into this buffer during each fetch, so it must
                    // hold bind_size bytes and stay in place until the last row. Bound columns
                    // count from 1: position 0 is bound as 1.
                    boolTexts[w].assign(std::max<std::size_t>(handle.mdb->bind_size, 8), '\0');
                    mdb_bind_column(def.def, int(positions[w]) + 1, boolTexts[w].data(), nullptr);
                }
            mdb_rewind_table(def.def);
            while (mdb_fetch_row(def.def)) {
                out << quint8(TagRow);
                // Values are taken before the next fetch, which replaces the row offsets and may
                // load another page into the buffer.
                for (std::size_t w = 0; w < positions.size(); ++w)
                    writeValue(out, valueOf(handle.mdb, columnAt(def.def, positions[w]), boolTexts[w]));
            }
            // The closing true tells a table that was read and has no rows from one refused above,
            // which also sends TagEnd at once.
            out << quint8(TagEnd) << true;
            return true;
        },
        failure);
    if (!answer)
        return fail(failure);

    QDataStream in(*answer);
    // The stream carries no value count per row, so this size must match what the child writes.
    // The vector is reused, so `row` must copy what it wants to keep.
    std::vector<JetValue> values(positions.size());
    quint8 tag = TagEnd;
    while ((in >> tag, tag == TagRow) && in.status() == QDataStream::Ok) {
        for (JetValue& v : values)
            v = readValue(in);
        // A row cut off midway is dropped here, before its NULL fillers could reach the caller.
        if (in.status() != QDataStream::Ok)
            break;
        row(values);
    }
    bool complete = false;
    in >> complete;
    if (tag != TagEnd || in.status() != QDataStream::Ok || !complete)
        return fail(QStringLiteral("The table %1 cannot be read.").arg(tableName));
    return true;
}
