/*
 * Answers the two requests of the reader program by walking a Jet file with mdbtools and streaming
 * what it finds. Each request opens the file afresh, picks from its user tables and loads the
 * table definition before touching columns. The catalogue answer starts with a success flag,
 * whereas the rows answer starts directly with tags and carries its flag after TagEnd. Library
 * objects are held by small owners, so early returns release them too.
 */
#include "database/store/jet_reader/jet_library.h"

#include "database/store/jet_wire.h"

#include <cstring>
#include <mdbtools.h>

namespace {

using namespace JetWire;

struct Handle {
    MdbHandle* mdb = nullptr;
    ~Handle() {
        if (mdb)
            mdb_close(mdb);
    }
};

// Must be declared after the Handle it depends on: locals are destroyed in reverse order, so the
// definition is freed before the file is closed.
struct TableDef {
    MdbTableDef* def = nullptr;
    ~TableDef() {
        if (def)
            mdb_free_tabledef(def);
    }
};

// When only the catalogue fails, the open handle stays in `handle`, whose destructor closes it.
bool openFile(const QByteArray& path, Handle& handle, QString& error) {
    handle.mdb = mdb_open(path.constData(), MDB_NOFLAGS);
    if (!handle.mdb) {
        error = QStringLiteral("The file cannot be read as a Jet database.");
        return false;
    }
    if (!mdb_read_catalog(handle.mdb, MDB_TABLE)) {
        error = QStringLiteral("The catalogue of the Jet database cannot be read.");
        return false;
    }
    // Makes the library write Yes/No values as "1" and "0"; valueOf() compares with "1".
    mdb_set_boolean_fmt_numbers(handle.mdb);
    return true;
}

// The entries still belong to the handle's catalogue, so the pointers are good only while the file
// is open.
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

// Takes ownership of a string the library allocated with GLib, hence g_free.
QString takeText(char* text) {
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

// The current row's value of a column. Fixed-size values are read from the page as stored, so that
// numbers and date-times keep every bit; text goes through the library's own conversion.
JetValue valueOf(MdbHandle* mdb, MdbColumn* col, const std::vector<char>& boolText) {
    // Decided before the length test, so a Yes/No value never reads as NULL.
    if (col->col_type == MDB_BOOL)
        return std::int64_t(!boolText.empty() && std::strcmp(boolText.data(), "1") == 0 ? 1 : 0);
    // Offset and length describe the row fetched last, within the page buffer; the next fetch
    // overwrites them.
    const int start = col->cur_value_start;
    const int len = col->cur_value_len;
    if (len == 0)
        return std::monostate{};
    void* page = mdb->pg_buf;
    switch (col->col_type) {
    case MDB_BYTE:
        return std::int64_t(mdb->pg_buf[start]);
    case MDB_INT:
        // The cast through 16 bits restores the sign: stored bytes FF FF give -1, not 65535.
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

namespace JetLibrary {

void writeCatalogue(QDataStream& out, const QByteArray& path) {
    Handle handle;
    QString why;
    if (!openFile(path, handle, why)) {
        out << false << why;
        return;
    }
    out << true;
    for (MdbCatalogEntry* entry : userTableEntries(handle.mdb)) {
        TableDef table;
        if (!readTableDef(entry, table))
            continue; // a table that cannot be read is as good as absent
        // The column count comes first, so the receiver knows how many name, type and size triples
        // follow.
        out << quint8(TagRow) << QString::fromUtf8(entry->object_name) << quint32(table.def->num_cols);
        for (unsigned i = 0; i < table.def->num_cols; ++i) {
            MdbColumn* col = columnAt(table.def, i);
            out << QString::fromUtf8(col->name) << qint32(col->col_type) << qint32(col->col_size);
        }
    }
    out << quint8(TagEnd);
}

void writeRows(QDataStream& out, const QByteArray& path, const QString& table, unsigned columnCount,
               const std::vector<unsigned>& positions) {
    Handle handle;
    QString why;
    MdbCatalogEntry* entry = nullptr;
    if (openFile(path, handle, why))
        for (MdbCatalogEntry* e : userTableEntries(handle.mdb))
            if (QString::fromUtf8(e->object_name) == table)
                entry = e;
    TableDef def;
    // Equal counts also keep the positions in range, as main() has checked them against
    // `columnCount`. A file that does not open, a table not found and a changed count all get the
    // same answer, without a reason.
    if (!entry || !readTableDef(entry, def) || def.def->num_cols != columnCount) {
        out << quint8(TagEnd) << false;
        return;
    }
    // Yes/No columns are bound: the library hands their value over only as text.
    std::vector<std::vector<char>> boolTexts(positions.size());
    for (std::size_t w = 0; w < positions.size(); ++w)
        if (columnAt(def.def, positions[w])->col_type == MDB_BOOL) {
            // The library keeps the address of this buffer, so it must not be resized once bound.
            // Columns of other types keep an empty entry, which leaves `w` valid for both vectors.
            boolTexts[w].assign(std::max<std::size_t>(handle.mdb->bind_size, 8), '\0');
            // The library counts bound columns from 1: position 0 is bound as 1.
            mdb_bind_column(def.def, int(positions[w]) + 1, boolTexts[w].data(), nullptr);
        }
    mdb_rewind_table(def.def);
    // Values follow TagRow in the order of `positions`, without a count: for positions 0 and 3, a
    // row is the tag and two values.
    while (mdb_fetch_row(def.def)) {
        out << quint8(TagRow);
        for (std::size_t w = 0; w < positions.size(); ++w)
            writeValue(out, valueOf(handle.mdb, columnAt(def.def, positions[w]), boolTexts[w]));
    }
    out << quint8(TagEnd) << true;
}

} // namespace JetLibrary
