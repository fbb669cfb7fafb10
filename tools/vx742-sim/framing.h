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

} // namespace vxsim
