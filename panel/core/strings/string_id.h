#pragma once
// Names of the string table's texts, one per line of strings.def, spelled Str::Name.
//
// Texts are asked for by name only: no bare number converts to a name, so tables of texts hold Str::Id.
// The enumeration is unscoped (inside a namespace, so the names do not leak) and a name still reads as
// its position where one is shown or compared as a number (an object name, a switch).
//
// <type_traits> rather than <concepts>: window headers that moc reads include this one, and the moc of
// Qt 6.4 cannot parse <concepts>.
#include <type_traits>

namespace Str {

#define VX_TEXT(id, name, russian, english) name = id,
enum Id : unsigned {
#include "core/strings/strings.def"
};
#undef VX_TEXT

// A text that follows another in a run of the table (phases A, B, C; the 32 alarm bits; the
// parameter groups): the first one's name plus the offset.
template <class Offset, std::enable_if_t<std::is_integral_v<Offset>, int> = 0>
constexpr Id operator+(Id first, Offset offset) {
    return Id(unsigned(first) + unsigned(offset));
}

} // namespace Str
