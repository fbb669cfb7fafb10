/*
 * Turns a caller's UTF-16 name into a path to open in three steps: bounded view, UTF-8 copy,
 * device path. TCP addresses take only the first two.
 */
#include "names.h"

#include <algorithm>
#include <charconv>

namespace vxio {

std::u16string_view boundedText(const char16_t* text, std::size_t limit) {
    std::size_t length = 0;
    // Text must not be null. With limit 2, "ABCD" stops at length 3 after reading indexes 0 to 2,
    // which tells the caller it is too long.
    while (length <= limit && text[length] != u'\0')
        ++length;
    return {text, length};
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        const bool leading = c >= 0xD800 && c <= 0xDBFF;
        const bool trailing = c >= 0xDC00 && c <= 0xDFFF;
        // A pair becomes one code point and ++i consumes its second half: D83D DE00 gives 0x1F600,
        // written below as F0 9F 98 80.
        if (leading && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (leading || trailing)
            c = 0xFFFD;

        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string serialDevicePath(std::string_view name) {
    if (name.starts_with('/'))
        return std::string(name);

    constexpr std::string_view kComPrefix = "COM";
    if (name.starts_with(kComPrefix) && name.size() > kComPrefix.size()) {
        const std::string_view digits = name.substr(kComPrefix.size());
        unsigned number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole rest must be a number: "COM3" gives /dev/ttyS2, while "COM3x", "COM0" and
        // overflowing numbers fall through to /dev/ plus the name. Requiring 1 or more keeps
        // number - 1 from wrapping.
        if (error == std::errc() && end == digits.data() + digits.size() && number >= 1)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return "/dev/" + std::string(name);
}

} // namespace vxio
