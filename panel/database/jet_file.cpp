#include "jet_file.h"

#include <QFile>
#include <cstring>
#include <mdbtools.h>

struct JetFile::State {
    MdbHandle* mdb = nullptr;
    ~State() {
        if (mdb)
            mdb_close(mdb);
    }
};

namespace {

// A table definition with its columns read, freed with the library's own call.
struct TableDef {
    MdbTableDef* def = nullptr;
    ~TableDef() {
        if (def)
            mdb_free_tabledef(def);
    }
};

// The catalogue's own lookup ignores case; a table name must match exactly here.
MdbCatalogEntry* findUserTable(MdbHandle* mdb, const QString& name) {
    const QByteArray wanted = name.toUtf8();
    for (unsigned i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry) &&
            std::strcmp(entry->object_name, wanted.constData()) == 0)
            return entry;
    }
    return nullptr;
}

bool readTable(MdbHandle* mdb, const QString& name, TableDef& table) {
    MdbCatalogEntry* entry = findUserTable(mdb, name);
    if (!entry)
        return false;
    table.def = mdb_read_table(entry);
    return table.def && mdb_read_columns(table.def);
}

MdbColumn* columnAt(MdbTableDef* table, unsigned index) {
    return static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index));
}

QString takeText(char* text) {
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// The current row's value of a column. Fixed-size values are read from the page as stored, so that
// numbers and date-times keep every bit; text goes through the library's own conversion.
JetValue valueOf(MdbHandle* mdb, MdbColumn* col, const std::vector<char>* boolText) {
    if (col->col_type == MDB_BOOL)
        return std::int64_t(boolText && std::strcmp(boolText->data(), "1") == 0 ? 1 : 0);
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    if (len == 0)
        return std::monostate{};
    void* page = mdb->pg_buf;
    switch (col->col_type) {
    case MDB_BYTE:
        return std::int64_t(mdb->pg_buf[start]);
    case MDB_INT:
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

} // namespace

JetFile::JetFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
JetFile::~JetFile() = default;

QString JetFile::engineName() {
    return QStringLiteral("mdbtools %1").arg(QString::fromLatin1(mdb_get_version()));
}

std::unique_ptr<JetFile> JetFile::open(const QString& path, QString* error) {
    auto state = std::make_unique<State>();
    state->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!state->mdb) {
        if (error)
            *error = QStringLiteral("The file cannot be read as a Jet database.");
        return nullptr;
    }
    if (!mdb_read_catalog(state->mdb, MDB_TABLE)) {
        if (error)
            *error = QStringLiteral("The catalogue of the Jet database cannot be read.");
        return nullptr;
    }
    mdb_set_boolean_fmt_numbers(state->mdb);
    return std::unique_ptr<JetFile>(new JetFile(std::move(state)));
}

QStringList JetFile::userTables() const {
    QStringList names;
    MdbHandle* mdb = m_state->mdb;
    for (unsigned i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

std::optional<std::vector<JetColumn>> JetFile::columns(const QString& table) const {
    TableDef def;
    if (!readTable(m_state->mdb, table, def))
        return std::nullopt;
    std::vector<JetColumn> list;
    for (unsigned i = 0; i < def.def->num_cols; ++i) {
        MdbColumn* col = columnAt(def.def, i);
        list.push_back({QString::fromUtf8(col->name), col->col_type, col->col_size});
    }
    return list;
}

bool JetFile::readRows(const QString& table, const QStringList& columnNames,
                       const std::function<void(const std::vector<JetValue>& values)>& row,
                       QString* error) const {
    MdbHandle* mdb = m_state->mdb;
    TableDef def;
    if (!readTable(mdb, table, def)) {
        if (error)
            *error = QStringLiteral("The table %1 cannot be read.").arg(table);
        return false;
    }
    // Where each wanted column sits in the table; Yes/No columns are bound, since the library hands
    // their value over only as text.
    std::vector<unsigned> positions;
    std::vector<std::vector<char>> boolTexts(std::size_t(columnNames.size()));
    for (qsizetype w = 0; w < columnNames.size(); ++w) {
        const QByteArray name = columnNames[w].toUtf8();
        unsigned found = def.def->num_cols;
        for (unsigned i = 0; i < def.def->num_cols && found == def.def->num_cols; ++i)
            if (std::strcmp(columnAt(def.def, i)->name, name.constData()) == 0)
                found = i;
        if (found == def.def->num_cols) {
            if (error)
                *error = QStringLiteral("The table %1 has no column %2.").arg(table, columnNames[w]);
            return false;
        }
        positions.push_back(found);
        if (columnAt(def.def, found)->col_type == MDB_BOOL) {
            std::vector<char>& text = boolTexts[std::size_t(w)];
            text.assign(std::max<std::size_t>(mdb->bind_size, 8), '\0');
            mdb_bind_column(def.def, int(found) + 1, text.data(), nullptr);
        }
    }

    mdb_rewind_table(def.def);
    std::vector<JetValue> values(positions.size());
    while (mdb_fetch_row(def.def)) {
        for (std::size_t w = 0; w < positions.size(); ++w)
            values[w] = valueOf(mdb, columnAt(def.def, positions[w]), &boolTexts[w]);
        row(values);
    }
    return true;
}
