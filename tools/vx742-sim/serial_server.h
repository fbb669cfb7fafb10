// Modbus slave on a serial line: a fresh pseudo-terminal or a given device, RTU or ASCII framing, with
// optional emulation of the line's speed.
#pragma once

#include "device.h"
#include "faults.h"

#include <string>
#include <thread>
#include <vector>

namespace vxsim {

enum class Framing { Rtu, Ascii };

struct LineTiming {
    int baud = 0;         // 0 = no speed emulation: answers are written at once
    int turnaroundMs = 0; // pause between the end of a request and the start of the answer
};

class SerialServer {
  public:
    SerialServer(Device& device, Faults& faults, std::uint8_t unit, Framing framing, LineTiming timing);
    ~SerialServer();
    SerialServer(const SerialServer&) = delete;
    SerialServer& operator=(const SerialServer&) = delete;

    // Creates a pseudo-terminal; the master opens the returned slave path.
    bool openPseudoTerminal(std::string& path, std::string& error);
    // Uses an existing serial device, in raw mode at the emulated speed (9600 bit/s if none given), 8N1.
    bool openDevice(const std::string& path, std::string& error);

    // Further units this device answers as well: several relays on one line.
    void setAlsoUnits(std::vector<std::uint8_t> units) { alsoUnits_ = std::move(units); }

    void start();
    void stop();

  private:
    void serveRtu();
    void serveAscii();
    // A whole request frame (unit + pdu) that took `requestChars` characters on the line; true when
    // it was answered.
    bool serveFrame(const Bytes& frame, std::size_t requestChars);
    void answer(const Reply& reply, std::size_t requestChars);
    void discardPendingInput();
    // Line time of one character at the emulated speed; 0 without speed emulation.
    long long characterNs() const;
    void transmit(const std::uint8_t* data, std::size_t size);

    Device& device_;
    Faults& faults_;
    std::uint8_t unit_;
    std::vector<std::uint8_t> alsoUnits_;
    Framing framing_;
    LineTiming timing_;
    std::string path_;
    int fd_ = -1;         // the side this slave reads and writes
    int keepOpenFd_ = -1; // our own handle on a pty's slave side, so the line never hangs up
    std::thread thread_;
};

} // namespace vxsim
