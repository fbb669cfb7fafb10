#pragma once
// How the device sends its registers: every register as one word, high byte first. Where a value spans
// two registers, the order of the two words depends on the register (the caller knows which).
#include <cstdint>

inline constexpr std::uint16_t registerWord(const unsigned char* bytes) {
    return std::uint16_t(unsigned(bytes[0]) << 8 | bytes[1]);
}

inline constexpr std::uint32_t joinWords(std::uint16_t high, std::uint16_t low) {
    return std::uint32_t(high) << 16 | low;
}
