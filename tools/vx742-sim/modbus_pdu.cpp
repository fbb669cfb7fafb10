/*
 * Turns one request PDU into one answer PDU. answerPdu checks the length and count fields first
 * and only then calls the device, so a malformed request does not touch the registers. A nonzero
 * result from the device becomes the code of an exception answer. The functions keep no state of
 * their own.
 */
#include "modbus_pdu.h"

namespace vxsim {

namespace {

// High byte first: 01 2C gives 300. The index is not checked, so callers verify the size before
// they read.
std::uint16_t word(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

void pushWord(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

} // namespace

// The high bit of the function code marks an exception: function 3 comes back as 0x83.
Bytes exceptionPdu(std::uint8_t function, std::uint8_t code) {
    return {static_cast<std::uint8_t>(function | 0x80), code};
}

Bytes answerPdu(Device& device, const Bytes& request) {
    if (request.empty())
        return {};
    const std::uint8_t function = request[0];
    switch (function) {
    case 3: {
        if (request.size() != 5)
            return exceptionPdu(function, kIllegalValue);
        const std::uint16_t count = word(request, 3);
        // The byte count in the answer is a single byte; 125 registers need 250, which still fits.
        if (count < 1 || count > 125)
            return exceptionPdu(function, kIllegalValue);
        std::vector<std::uint16_t> values;
        if (std::uint8_t error = device.readRegisters(word(request, 1), count, values))
            return exceptionPdu(function, error);
        Bytes answer{function, static_cast<std::uint8_t>(2 * count)};
        for (std::uint16_t v : values)
            pushWord(answer, v);
        return answer;
    }
    case 6: {
        if (request.size() != 5)
            return exceptionPdu(function, kIllegalValue);
        if (std::uint8_t error = device.writeRegister(word(request, 1), word(request, 3)))
            return exceptionPdu(function, error);
        return request;
    }
    case 16: {
        if (request.size() < 6)
            return exceptionPdu(function, kIllegalValue);
        const std::uint16_t count = word(request, 3);
        // The count, the byte count and the real size must agree: 2 registers need a byte count of
        // 4 and a PDU of 10 bytes. This keeps the loop below within the request.
        if (count < 1 || count > 123 || request[5] != 2 * count || request.size() != 6 + 2u * count)
            return exceptionPdu(function, kIllegalValue);
        std::vector<std::uint16_t> values;
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(word(request, 6 + 2 * i));
        if (std::uint8_t error = device.writeRegisters(word(request, 1), values))
            return exceptionPdu(function, error);
        // Confirms with function, start address and register count only; the written values are
        // not sent back.
        return Bytes(request.begin(), request.begin() + 5);
    }
    default:
        return exceptionPdu(function, kIllegalFunction);
    }
}

} // namespace vxsim
