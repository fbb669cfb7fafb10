#pragma once
// Colours are stored as 0x00BBGGRR words (red in the low byte), as in settings.ini.
#include <QColor>
#include <cstdint>

constexpr std::uint32_t colorRef(int r, int g, int b) {
    return std::uint32_t(r & 0xFF) | (std::uint32_t(g & 0xFF) << 8) | (std::uint32_t(b & 0xFF) << 16);
}
inline QColor toQColor(std::uint32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}
inline std::uint32_t fromQColor(const QColor& c) {
    return colorRef(c.red(), c.green(), c.blue());
}
