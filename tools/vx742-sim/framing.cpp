/*
 * Wraps a unit address and a PDU into the three wire formats and decodes incoming ASCII text back
 * into bytes. The RTU and ASCII builders compute their checksum over unit and PDU together, then
 * spoil it on request. AsciiReceiver works one character at a time and keeps its state between
 * calls, so each input stream needs its own receiver.
 */
#include "framing.h"

namespace vxsim {

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

std::uint8_t lrc(const std::uint8_t* data, std::size_t size) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum = static_cast<std::uint8_t>(sum + data[i]);
    // Adding this value to the sum gives 0 modulo 256: the bytes 01 03 00 00 00 01 sum to 05, so
    // the result is FB.
    return static_cast<std::uint8_t>(-sum);
}

Bytes rtuFrame(std::uint8_t unit, const Bytes& pdu, bool corruptChecksum) {
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    std::uint16_t crc = crc16(frame.data(), frame.size());
    if (corruptChecksum)
        crc ^= 0xFFFF;
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

std::string asciiFrame(std::uint8_t unit, const Bytes& pdu, bool corruptChecksum) {
    static const char digits[] = "0123456789ABCDEF";
    Bytes bytes;
    bytes.push_back(unit);
    bytes.insert(bytes.end(), pdu.begin(), pdu.end());
    std::uint8_t check = lrc(bytes.data(), bytes.size());
    if (corruptChecksum)
        check = static_cast<std::uint8_t>(check ^ 0x5A);
    bytes.push_back(check);
    std::string text = ":";
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    text += "\r\n";
    return text;
}

Bytes tcpFrame(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu) {
    // The length field counts the unit byte as well as the PDU, so a 5-byte PDU gives 6.
    const std::size_t length = pdu.size() + 1;
    Bytes frame{
        static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction & 0xFF), 0,   0,
        static_cast<std::uint8_t>(length >> 8),      static_cast<std::uint8_t>(length & 0xFF),      unit};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace

std::optional<AsciiReceiver::Frame> AsciiReceiver::feed(char c) {
    // A colon restarts collection in any state, so a frame that was cut off cannot spoil the one
    // after it.
    if (c == ':') {
        state_ = State::InFrame;
        text_.clear();
        return std::nullopt;
    }
    switch (state_) {
    case State::Idle:
        return std::nullopt;
    case State::InFrame:
        if (c == '\r')
            state_ = State::CrSeen;
        else if (text_.size() < 600)
            text_ += c;
        else
            state_ = State::Idle; // far longer than any request: garbage
        return std::nullopt;
    case State::CrSeen:
        state_ = State::Idle;
        // Six digits are the shortest frame: unit, function and LRC, as in 0107F8. An odd count
        // cannot be split into bytes. Since the state is already Idle, a rejected frame leaves the
        // receiver waiting for the next colon.
        if (c != '\n' || text_.size() < 6 || text_.size() % 2 != 0)
            return std::nullopt;
        break;
    }
    Frame frame;
    for (std::size_t i = 0; i < text_.size(); i += 2) {
        const int hi = hexValue(text_[i]);
        const int lo = hexValue(text_[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        frame.bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    const std::uint8_t received = frame.bytes.back();
    frame.bytes.pop_back();
    // A wrong LRC still yields a frame, with checksumOk false, so the caller must test the flag
    // before using the bytes. Bad hex digits yield no frame at all.
    frame.checksumOk = lrc(frame.bytes.data(), frame.bytes.size()) == received;
    return frame;
}

} // namespace vxsim
