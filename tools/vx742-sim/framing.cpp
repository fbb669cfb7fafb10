/*
 * Wraps Modbus answers for RTU, ASCII and TCP links, and picks requests out of incoming serial
 * characters. The frame builders keep no state: each takes a unit and a PDU and returns the
 * complete frame. The two receivers do keep state between calls; they are fed one character at a
 * time and hand over a frame on the character that completes it. The ASCII receiver finds its
 * place again at the next colon, while the RTU receiver has no start mark and relies on its caller
 * to report silence on the line.
 */
#include "framing.h"

namespace vxsim {

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The register shifts right, so the lowest bit of each byte is handled first; this is why
        // the polynomial appears in its reflected form.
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
    // Adding this value to the sum gives 0 modulo 256: bytes 01 and 03 sum to 04, so the result is
    // FC.
    return static_cast<std::uint8_t>(-sum);
}

Bytes rtuFrame(std::uint8_t unit, const Bytes& pdu, bool corruptChecksum) {
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    // Taken before the two CRC bytes are appended, so it covers exactly unit and PDU. Inverting
    // all its bits for a corrupt frame makes both bytes wrong.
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
    // XOR with a non-zero constant can't leave the check byte unchanged, so a corrupt frame is
    // wrong for every PDU.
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
    // The MBAP length counts the unit byte as well as the PDU: a 5-byte PDU gives 6.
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
    // A colon restarts collection in every state, so a frame cut off midway is never joined to the
    // one after it.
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
        // Six characters are the least that hold unit, function and LRC, and an odd count would
        // leave half a byte. The state is already Idle here, so a refused frame is used up like a
        // good one.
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
    // The length check above guarantees at least three bytes. A wrong LRC still returns the frame,
    // with checksumOk false, whereas a character that is not hexadecimal returns nothing.
    const std::uint8_t received = frame.bytes.back();
    frame.bytes.pop_back();
    frame.checksumOk = lrc(frame.bytes.data(), frame.bytes.size()) == received;
    return frame;
}

namespace {
constexpr std::size_t kRtuMaxFrame = 256;

// Length of a request frame by its function, 0 when it cannot be told yet or at all.
std::size_t rtuRequestLength(const Bytes& b) {
    if (b.size() < 2)
        return 0;
    switch (b[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Unit, function, two 16-bit fields and the CRC: 1 + 1 + 4 + 2.
        return 8;
    case 15:
    case 16:
        // Byte 6 is the count of data bytes, known only once seven bytes are in. Writing two
        // registers gives a count of 4, hence 9 + 4 = 13 bytes with the CRC.
        return b.size() < 7 ? 0 : 9 + std::size_t(b[6]);
    default:
        return 0;
    }
}

bool rtuChecksumOk(const Bytes& b) {
    if (b.size() < 4)
        return false;
    const std::uint16_t crc = crc16(b.data(), b.size() - 2);
    return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}
} // namespace

std::optional<Bytes> RtuReceiver::feed(std::uint8_t c) {
    if (skipping_)
        return std::nullopt;
    bytes_.push_back(c);
    const std::size_t length = rtuRequestLength(bytes_);
    // Tested before the size limit, so a frame of exactly 256 bytes still completes; one that
    // announces more runs into the limit and is skipped.
    if (length > 0 && bytes_.size() >= length)
        return take();
    if (bytes_.size() >= kRtuMaxFrame) { // no request is this long
        bytes_.clear();
        skipping_ = true;
    }
    return std::nullopt;
}

std::optional<Bytes> RtuReceiver::silence() {
    auto frame = bytes_.empty() ? std::nullopt : take();
    // Must follow take(), which sets the flag when the CRC fails. Cleared earlier, it would stay
    // set and the next request would be ignored.
    skipping_ = false;
    return frame;
}

std::optional<Bytes> RtuReceiver::take() {
    Bytes frame;
    // The swap empties the buffer whether or not the CRC holds, so the next frame starts afresh.
    frame.swap(bytes_);
    if (!rtuChecksumOk(frame)) {
        skipping_ = true;
        return std::nullopt;
    }
    frame.resize(frame.size() - 2);
    return frame;
}

} // namespace vxsim
