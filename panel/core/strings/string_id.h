#pragma once
// Names of the string table's texts, one per line of strings.def, spelled Str::Name.
//
// The enumeration is unscoped (inside a namespace, so the names do not leak): a name still converts
// to its position where a table stores it as a number, while no bare number converts to a name.
#include <concepts>

namespace Str {

#define VX_TEXT(id, name, russian, english) name = id,
enum Id : unsigned {
#include "core/strings/strings.def"
};
#undef VX_TEXT

// A text that follows another in a run of the table (phases A, B, C; the 32 alarm bits; the
// parameter groups): the first one's name plus the offset.
template <std::integral Offset> constexpr Id operator+(Id first, Offset offset) {
    return Id(unsigned(first) + unsigned(offset));
}

} // namespace Str
