// Texts that callers hand to the library: bounded UTF-16 reading and the serial port naming rules.
#ifndef VXIO_NAMES_H
#define VXIO_NAMES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vxio {

// Reads a zero-terminated UTF-16 text, looking at no more than limit + 1 units, so that a text without
// its terminator is never run past. The result is longer than limit exactly when the text is.
std::u16string_view boundedText(const char16_t* text, std::size_t limit);

// UTF-8 form of a UTF-16 text; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

// Device path of a serial port name: "/dev/ttyUSB0" is used as it is, "ttyUSB0" is looked up under /dev
// and "COMn" (n from 1) is the n-th standard port /dev/ttyS(n-1).
std::string serialDevicePath(std::string_view name);

} // namespace vxio

#endif
