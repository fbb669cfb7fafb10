#pragma once
// The answer the Jet reader program hands back on its standard output: a QDataStream of these tags and
// values. Both sides are built from the same tree, so the format needs no version of its own.
#include "database/store/jet_value.h"

#include <QDataStream>

namespace JetWire {

enum Tag : quint8 { TagNull, TagInteger, TagNumber, TagText, TagDateTime, TagRow, TagEnd };

void writeValue(QDataStream& out, const JetValue& value);
JetValue readValue(QDataStream& in);

} // namespace JetWire
