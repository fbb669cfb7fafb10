// Byte-level framing of Modbus answers: RTU CRC, ASCII text with LRC, TCP MBAP header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxsim {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS (init 0xFFFF, reflected polynomial 0xA001).
std::uint16_t crc16(const std::uint8_t* data, std::size_t size);
// Two's complement of the 8-bit sum.
std::uint8_t lrc(const std::uint8_t* data, std::size_t size);

// unit + pdu + CRC (low byte first). corruptChecksum flips the CRC so the master must refuse it.
Bytes rtuFrame(std::uint8_t unit, const Bytes& pdu, bool corruptChecksum = false);
// ":" + hex(unit + pdu) + hex(LRC) + CR LF, upper-case digits.
std::string asciiFrame(std::uint8_t unit, const Bytes& pdu, bool corruptChecksum = false);
// MBAP header (transaction, protocol 0, length, unit) + pdu.
Bytes tcpFrame(std::uint16_t transaction, std::uint8_t unit, const Bytes& pdu);

// Collects ASCII characters into frames: ':' starts, CR LF ends. Returns the decoded bytes
// (unit, pdu, LRC checked and stripped) of each complete, well-formed frame.
class AsciiReceiver {
  public:
    struct Frame {
        bool checksumOk = false;
        Bytes bytes; // unit + pdu, without the LRC
    };
    std::optional<Frame> feed(char c);

  private:
    enum class State { Idle, InFrame, CrSeen } state_ = State::Idle;
    std::string text_;
};

// Collects RTU bytes into request frames addressed to any unit, so that one slave can answer several
// units. A request of the common functions is complete at the length its function gives; any other
// ends with the line's silence. A frame whose CRC fails (noise, or another slave's answer on a shared
// line) is dropped with everything up to the next silence.
class RtuReceiver {
  public:
    // The frame (unit + pdu, CRC checked and stripped) that this byte completes.
    std::optional<Bytes> feed(std::uint8_t c);
    // The line has been silent for at least 3.5 characters.
    std::optional<Bytes> silence();
    bool pending() const { return !bytes_.empty() || skipping_; }

  private:
    std::optional<Bytes> take();

    Bytes bytes_;
    bool skipping_ = false;
};

} // namespace vxsim
