#pragma once
// Read-only access to a Jet (Access) database file through mdbtools' library: its user tables, their
// columns, and their rows as plain values. mdbtools cannot write these files, so nothing here does.
// One object is used by one thread at a time.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// A Date/Time value: the day count the file stores (days since 30 December 1899, time of day as the
// fraction), the same encoding the chart uses.
struct JetDateTime {
    double days = 0.0;
};

// NULL, whole numbers (Yes/No, Byte, Integer, Long Integer), floating numbers (Single, Double,
// Currency, Decimal), text (Text, Memo, replication ids) or a date-time. Binary and OLE columns read
// as NULL.
using JetValue = std::variant<std::monostate, std::int64_t, double, QString, JetDateTime>;

struct JetColumn {
    QString name;
    int type = 0; // mdbtools' column type (MDB_TEXT, MDB_LONGINT, ...)
    int size = 0; // bytes the column holds as stored
};

class JetFile {
  public:
    // Opens the file for reading; nothing (and `error` set) when it is not a Jet file mdbtools reads.
    static std::unique_ptr<JetFile> open(const QString& path, QString* error);
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Source name for messages about failures of this reader.
    static QString engineName();

    // Names of the tables the user made (system tables left out), in catalogue order.
    QStringList userTables() const;
    // The columns of a user table, the name compared exactly; nothing when there is no such table.
    std::optional<std::vector<JetColumn>> columns(const QString& table) const;
    // Hands the values of `columnNames` (in that order) of every row of `table`, in stored order, to
    // `row`. False with `error` set when the table or a column is missing or the table cannot be read.
    bool readRows(const QString& table, const QStringList& columnNames,
                  const std::function<void(const std::vector<JetValue>& values)>& row, QString* error) const;

  private:
    struct State; // the library's handle; its header stays out of this one
    explicit JetFile(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
