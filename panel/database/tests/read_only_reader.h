#pragma once
// A user who may read a day file but not write it or beside it (a dashboard's service user, an
// operator), reading it through the sqlite3 tool opened with mode=ro, as such readers open it.
#include <QString>
#include <optional>

struct ReadOnlyReading {
    bool possible = false;   // the tool (and, as root, setpriv) is there; otherwise skip
    std::optional<int> rows; // rows of VX742_table; empty when the reader was refused
    QString complaint;       // what the tool said when it was refused
};

// As root the tool runs as "nobody", so the file's folder and every folder above it must let others
// through. Otherwise the folder is made read-only for the moment of the read.
ReadOnlyReading countRowsAsReadOnlyUser(const QString& path);
