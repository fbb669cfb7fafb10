#pragma once
// The reads the Jet reader program makes through mdbtools' library, each writing its whole answer
// (jet_wire.h) to a stream.
#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <vector>

namespace JetLibrary {

// The user tables with their columns, or that the file could not be opened and why.
void writeCatalogue(QDataStream& out, const QByteArray& path);

// The values of the columns at `positions` of every row of `table`, in stored order, and whether the
// read was whole. `columnCount` is how many columns the caller saw in the catalogue: a table that now
// has others is not read.
void writeRows(QDataStream& out, const QByteArray& path, const QString& table, unsigned columnCount,
               const std::vector<unsigned>& positions);

} // namespace JetLibrary
