#pragma once
// Read-only access to a Jet (Access) database file through mdbtools' library: its user tables, their
// columns, and their rows as plain values. mdbtools cannot write these files, so nothing here does.
// One object is used by one thread at a time.
//
// The library trusts the file's page links: a damaged file can send it round in circles or past the end
// of a page. So every read runs in a program of its own (vxpanel-jet-reader), under a deadline, and
// hands its answer back through a pipe; a reader that crashes or outlives the deadline is a failed
// read, never a hung or crashed program.
#include "database/store/jet_value.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct JetColumn {
    QString name;
    int type = 0; // mdbtools' column type (MDB_TEXT, MDB_LONGINT, ...)
    int size = 0; // bytes the column holds as stored
};

class JetFile {
  public:
    // How long one read (the catalogue, or one pass over a table) may take: a day of rows logged every
    // second takes a small part of it.
    static constexpr std::chrono::milliseconds kReadDeadline{30'000};

    // Opens the file and reads its catalogue; nothing (and `error` set) when it is not a Jet file that
    // the reader program reads within the deadline.
    static std::unique_ptr<JetFile> open(const QString& path, QString* error,
                                         std::chrono::milliseconds deadline = kReadDeadline,
                                         const QString& readerProgram = defaultReaderProgram());
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Source name for messages about failures of this reader.
    static QString engineName();

    // The reader program for a program in `programFolder`: the copy beside it when there is one (a
    // build tree), else where an installed panel keeps it.
    static QString readerProgramFor(const QString& programFolder);
    // The reader program for the running program.
    static QString defaultReaderProgram();

    // Names of the tables the user made (system tables left out), in catalogue order.
    QStringList userTables() const;
    // The columns of a user table, the name compared exactly; nothing when there is no such table.
    std::optional<std::vector<JetColumn>> columns(const QString& table) const;
    // Hands the values of `columnNames` (in that order) of every row of `table`, in stored order, to
    // `row`. False with `error` set when the table or a column is missing or the table cannot be read.
    bool readRows(const QString& table, const QStringList& columnNames,
                  const std::function<void(const std::vector<JetValue>& values)>& row, QString* error) const;

  private:
    struct Table {
        QString name;
        std::vector<JetColumn> columns;
    };
    JetFile(QString path, std::chrono::milliseconds deadline, QString readerProgram,
            std::vector<Table> tables);
    const Table* table(const QString& name) const;

    QString m_path;
    std::chrono::milliseconds m_deadline;
    QString m_readerProgram;
    std::vector<Table> m_tables; // the user tables, as the catalogue lists them
};
