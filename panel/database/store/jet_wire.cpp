/*
 * Carries one JetValue over the stream as a tag byte and its payload, NULL being the tag alone.
 * readValue() must take exactly the types writeValue() put there, or all later values shift.
 */
#include "database/store/jet_wire.h"

namespace JetWire {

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

// An exhausted stream also yields NULL, as does a tag that stands for no value, so only the
// stream's status tells a cut-off answer from a stored NULL.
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

} // namespace JetWire
