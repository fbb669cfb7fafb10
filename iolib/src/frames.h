// Modbus frames as vxio writes and judges them: pure functions over bytes, no I/O and no shared state,
// so that the transports, the unit tests and the fuzzers all use the same code.
#ifndef VXIO_FRAMES_H
#define VXIO_FRAMES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vxio {

// Size of the response buffer; a serial response that would fill it is refused.
inline constexpr std::size_t kResponseCapacity = 1024;

enum class Function : std::uint8_t { ReadHolding = 3, WriteSingle = 6 };

// One request with the caller's arguments as given; only their low bits go on the wire, but the ASCII
// write confirmation is compared with the whole register and value arguments.
struct Request {
    Function function = Function::ReadHolding;
    unsigned unit = 0;
    unsigned reg = 0;
    unsigned count = 0;            // read: registers asked for
    int value = 0;                 // write: value to store
    unsigned char* data = nullptr; // read: destination of the register bytes
    unsigned size = 0;             // read: capacity of data
};

// What the bytes received so far say about the response.
struct Verdict {
    bool complete = false;      // false: the response is not whole yet, keep waiting
    int result = 0;             // the request's result once complete
    unsigned exceptionCode = 0; // the device's exception code when result is IO_ERR_EXCEPTION
};

inline constexpr Verdict kKeepWaiting{};
inline constexpr Verdict decided(int result) {
    return Verdict{true, result, 0};
}

// CRC-16/MODBUS: initial 0xFFFF, reflected polynomial 0xA001, no final XOR.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);
// Two's complement of the 8-bit sum.
std::uint8_t lrc(std::span<const std::uint8_t> bytes);

// ---- RTU -------------------------------------------------------------------------------------------
using RtuRequestFrame = std::array<std::uint8_t, 8>;
RtuRequestFrame rtuRequest(const Request& request);
// Judges the bytes held so far; a wrong unit or function is decided as soon as 5 bytes are held.
Verdict examineRtuResponse(const Request& request, std::span<const std::uint8_t> held);

// ---- ASCII -----------------------------------------------------------------------------------------
using AsciiRequestFrame = std::array<char, 17>;
AsciiRequestFrame asciiRequest(const Request& request);

// Finds ":<hex>CR LF" in a character stream, keeping its state across reads of one exchange.
class AsciiRecogniser {
  public:
    // Feeds one read's characters; stops after an LF that completes a frame (the rest of that read is
    // dropped). Returns true when a frame is complete.
    bool feed(std::span<const std::uint8_t> chars);
    bool complete() const { return state_ == State::Complete; }
    // The characters between the colon and the CR.
    std::string_view frame() const { return {text_.data(), length_}; }

  private:
    enum class State { Idle, InFrame, CrSeen, Complete };
    void restart(State state) { state_ = state, length_ = 0; }

    State state_ = State::Idle;
    std::size_t length_ = 0;
    std::array<char, kResponseCapacity> text_{};
};

// Judges a complete frame (the characters between colon and CR); frames shorter than 5 characters are
// not judged: the caller keeps waiting.
Verdict examineAsciiResponse(const Request& request, std::string_view frame);

// ---- Modbus TCP ------------------------------------------------------------------------------------
using TcpRequestFrame = std::array<std::uint8_t, 12>;
TcpRequestFrame tcpRequest(const Request& request, std::uint16_t transaction);
// Scans the frames held so far for the one answering this transaction; answers to other transactions
// are skipped.
Verdict examineTcpResponse(const Request& request, std::uint16_t transaction,
                           std::span<const std::uint8_t> held);

} // namespace vxio

#endif
