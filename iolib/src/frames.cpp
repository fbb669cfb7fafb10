/*
 * Builds Modbus requests and judges the answers in three wire forms: RTU, ASCII and TCP. Each
 * builder wraps the same six bytes from pdu() in its own framing, and each examine function
 * compares the received data with the request it should answer. They keep no state between calls,
 * so a caller passes everything held so far, not just the new part, until the verdict is no longer
 * kKeepWaiting. A good read yields its byte count, a confirmed write yields 1, and failures yield
 * an IO_ERR code.
 */
#include "frames.h"

#include "vxio.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vxio {

namespace {

constexpr std::uint8_t kExceptionBit = 0x80;

std::uint8_t low(unsigned v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t high(unsigned v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
unsigned word(std::uint8_t hi, std::uint8_t lo) {
    return (unsigned{hi} << 8) | lo;
}

// The second word of a request: register count (read) or the low 16 bits of the value (write).
unsigned requestWord(const Request& r) {
    // A negative value wraps on conversion, so -1 leaves pdu() as the bytes FF FF.
    return r.function == Function::ReadHolding ? r.count : static_cast<unsigned>(r.value);
}

// Unit, function, register and word: the part that RTU, ASCII and TCP share.
std::array<std::uint8_t, 6> pdu(const Request& r) {
    const unsigned w = requestWord(r);
    return {low(r.unit), static_cast<std::uint8_t>(r.function), high(r.reg), low(r.reg), high(w), low(w)};
}

bool isException(std::uint8_t function) {
    return (function & kExceptionBit) != 0;
}

Verdict exceptionVerdict(unsigned code) {
    return Verdict{true, IO_ERR_EXCEPTION, code};
}

// Copies a read's register bytes, refusing a count that the caller's buffer cannot take.
// Serial links demand room to spare (count < size); TCP accepts an exact fit.
Verdict deliver(const Request& r, const std::uint8_t* bytes, unsigned count, bool exactFitAllowed) {
    // With 4 register bytes and a size of 4, TCP delivers and a serial link gives IO_ERR_SIZE; the
    // serial caller needs a size of at least 5.
    const bool fits = exactFitAllowed ? count <= r.size : count < r.size;
    if (!fits)
        return decided(IO_ERR_SIZE);
    // An empty answer may come with a null data pointer, which memcpy must not be given.
    if (count > 0)
        std::memcpy(r.data, bytes, count);
    return decided(static_cast<int>(count));
}

std::optional<std::uint8_t> hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// Works from the lowest bit up: the bit shifted out decides whether the polynomial is XORed in. An
// empty span gives the start value 0xFFFF.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// The two's complement of the byte sum, modulo 256. For 01 03 00 00 00 02 the sum is 06 and the
// result FA, so adding the result to the sum gives zero.
std::uint8_t lrc(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    return static_cast<std::uint8_t>(-sum);
}

// ---- RTU -------------------------------------------------------------------------------------------

RtuRequestFrame rtuRequest(const Request& request) {
    RtuRequestFrame frame{};
    const auto body = pdu(request);
    std::copy(body.begin(), body.end(), frame.begin());
    const std::uint16_t crc = crc16(body);
    // RTU sends the checksum low byte first, unlike the register and word fields, which go high
    // byte first.
    frame[6] = low(crc);
    frame[7] = high(crc);
    return frame;
}

// Checks unit and function before the checksum, so a damaged unit byte shows up as IO_ERR_FRAME,
// not IO_ERR_CHECKSUM.
Verdict examineRtuResponse(const Request& request, std::span<const std::uint8_t> held) {
    constexpr std::size_t kShortest = 5;
    if (held.size() < kShortest)
        return kKeepWaiting;
    if (held[0] != low(request.unit))
        return decided(IO_ERR_FRAME);

    const std::uint8_t function = held[1];
    // The total length follows from the function. A read of two registers announces 4 data bytes,
    // so 4 + 5 = 9: unit, function, count, data and two checksum bytes. A write echo has 8 bytes,
    // an exception 5.
    std::size_t expected = 0;
    if (function == static_cast<std::uint8_t>(request.function))
        expected = request.function == Function::ReadHolding ? held[2] + std::size_t{5} : 8;
    else if (isException(function))
        expected = kShortest;
    else
        return decided(IO_ERR_FRAME);
    if (held.size() < expected)
        return kKeepWaiting;

    // Covers only the expected length; bytes held beyond it are ignored.
    const std::uint16_t crc = crc16(held.first(expected - 2));
    if (held[expected - 2] != low(crc) || held[expected - 1] != high(crc))
        return decided(IO_ERR_CHECKSUM);
    if (isException(function))
        return exceptionVerdict(held[2]);

    if (request.function == Function::ReadHolding)
        return deliver(request, held.data() + 3, held[2], false);
    // Compares register and value as the bytes that were sent, that is, cut to 16 bits. A value of
    // -1 is therefore confirmed by an echo of FF FF.
    const auto sent = rtuRequest(request);
    return std::equal(sent.begin() + 2, sent.begin() + 6, held.begin() + 2) ? decided(1)
                                                                            : decided(IO_ERR_ECHO);
}

// ---- ASCII -----------------------------------------------------------------------------------------

AsciiRequestFrame asciiRequest(const Request& request) {
    // The colon, 14 hexadecimal digits for the six body bytes and the LRC, then CR and LF: 17
    // characters.
    AsciiRequestFrame frame{};
    const auto body = pdu(request);
    std::size_t at = 0;
    auto put = [&](std::uint8_t byte) {
        frame[at++] = kHexDigits[byte >> 4];
        frame[at++] = kHexDigits[byte & 0x0F];
    };
    frame[at++] = ':';
    for (std::uint8_t b : body)
        put(b);
    put(lrc(body));
    frame[at++] = '\r';
    frame[at++] = '\n';
    return frame;
}

// Returns true at the line feed that completes a frame and leaves the rest of the span unread.
// State lasts between calls, so a frame may arrive in pieces.
bool AsciiRecogniser::feed(std::span<const std::uint8_t> chars) {
    for (std::uint8_t c : chars) {
        // A colon starts a new frame in every state, which drops a frame that was cut off before
        // it.
        if (c == ':') {
            restart(State::InFrame);
            continue;
        }
        switch (state_) {
        case State::InFrame:
            // Neither CR nor LF is stored. A line feed without CR, or a character that no longer
            // fits into text_, abandons the frame.
            if (c == '\r')
                state_ = State::CrSeen;
            else if (c == '\n' || length_ == text_.size())
                restart(State::Idle);
            else
                text_[length_++] = static_cast<char>(c);
            break;
        case State::CrSeen:
            if (c == '\n') {
                state_ = State::Complete;
                return true;
            }
            restart(State::Idle);
            break;
        // After a complete frame, any character but a colon starts over, so the text has to be
        // used before more is fed.
        case State::Idle:
        case State::Complete:
            restart(State::Idle);
            break;
        }
    }
    return false;
}

// Expects the characters between the colon and the CR, without either.
Verdict examineAsciiResponse(const Request& request, std::string_view frame) {
    constexpr std::size_t kShortest = 5;
    if (frame.size() < kShortest)
        return kKeepWaiting;

    // A character that is no hexadecimal digit cannot belong to a frame.
    if (!std::all_of(frame.begin(), frame.end(), [](char c) { return hexDigit(c).has_value(); }))
        return decided(IO_ERR_FRAME);
    auto byteAt = [&](std::size_t i) -> unsigned {
        return (*hexDigit(frame[i]) << 4) | *hexDigit(frame[i + 1]);
    };
    auto wordAt = [&](std::size_t i) -> unsigned { return (byteAt(i) << 8) | byteAt(i + 2); };
    const std::size_t length = frame.size();

    if (byteAt(0) != low(request.unit))
        return decided(IO_ERR_FRAME);
    const unsigned function = byteAt(2);
    const bool exception = isException(static_cast<std::uint8_t>(function));
    // Lengths here are in characters. A read with 4 data bytes needs 2 * 4 + 8 = 16, a write echo
    // 14, an exception 8. Zero stands for an unexpected function or a read too short to hold its
    // byte count, and is refused below.
    std::size_t expected = 0;
    if (exception)
        expected = 8;
    else if (function == static_cast<unsigned>(request.function))
        expected = request.function == Function::WriteSingle ? 14 : (length >= 6 ? 2 * byteAt(4) + 8 : 0);
    if (expected == 0 || length != expected)
        return decided(IO_ERR_FRAME);

    std::array<std::uint8_t, kResponseCapacity / 2> bytes{};
    // Leaves out the two LRC digits: 16 characters give 7 bytes to sum.
    const std::size_t byteCount = (length - 2) / 2;
    for (std::size_t i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<std::uint8_t>(byteAt(2 * i));
    if (lrc(std::span(bytes.data(), byteCount)) != byteAt(length - 2))
        return decided(IO_ERR_CHECKSUM);
    if (exception)
        return exceptionVerdict(byteAt(4));

    if (request.function == Function::ReadHolding)
        return deliver(request, bytes.data() + 3, bytes[2], false);
    // Compared as whole numbers: an argument outside 0..65535 can never be confirmed.
    const bool echoed = wordAt(4) == request.reg && static_cast<long long>(wordAt(8)) == request.value;
    return echoed ? decided(1) : decided(IO_ERR_ECHO);
}

// ---- Modbus TCP ------------------------------------------------------------------------------------

TcpRequestFrame tcpRequest(const Request& request, std::uint16_t transaction) {
    // The length field is 6 because it counts what follows it: unit, function, register and word.
    TcpRequestFrame frame{high(transaction), low(transaction), 0, 0, 0, 6};
    const auto body = pdu(request);
    std::copy(body.begin(), body.end(), frame.begin() + 6);
    return frame;
}

// Walks over frames that belong to other transactions until it meets the answer to this one.
Verdict examineTcpResponse(const Request& request, std::uint16_t transaction,
                           std::span<const std::uint8_t> held) {
    constexpr std::size_t kHeader = 7; // through the unit identifier
    constexpr std::size_t kLengthEnd = 6;
    std::size_t at = 0;
    for (;;) {
        if (held.size() < at + kHeader)
            return kKeepWaiting;
        const auto frame = held.subspan(at);
        const std::size_t length = word(frame[4], frame[5]);
        if (word(frame[0], frame[1]) != transaction || word(frame[2], frame[3]) != 0) {
            // Steps to the next frame: a foreign one with length 6 moves at from 0 to 12. If its
            // end has not arrived yet, at lies past the held bytes and the check above keeps
            // waiting.
            at += kLengthEnd + length;
            continue;
        }
        if (frame[6] != low(request.unit))
            return decided(IO_ERR_FRAME);
        if (frame.size() < kLengthEnd + length)
            return kKeepWaiting;

        // The length field must cover what the frame claims to carry; a byte count running past the
        // frame is no answer.
        if (length < 3)
            return decided(IO_ERR_FRAME);
        // Bytes 7 and 8 can be read here, since a length of at least 3 means that 9 bytes are
        // held.
        const std::uint8_t function = frame[7];
        if (isException(function))
            return exceptionVerdict(frame[8]);
        if (request.function == Function::ReadHolding) {
            const unsigned count = frame[8];
            // The 3 stands for unit, function and byte count, so 4 data bytes need a length of at
            // least 7.
            if (length < 3 + count)
                return decided(IO_ERR_FRAME);
            return deliver(request, frame.data() + 9, count, true);
        }
        if (length < 6)
            return decided(IO_ERR_FRAME);
        // Starts at byte 7 because transaction and unit have already been matched; function,
        // register and value remain.
        const auto sent = tcpRequest(request, transaction);
        return std::equal(sent.begin() + 7, sent.end(), frame.begin() + 7) ? decided(1)
                                                                           : decided(IO_ERR_ECHO);
    }
}

} // namespace vxio
