// A serial port carrying RTU or ASCII frames: termios in raw mode, poll(2) to wait for the answer.
#ifndef VXIO_SERIAL_PORT_H
#define VXIO_SERIAL_PORT_H

#include "transport.h"

#include <memory>
#include <mutex>
#include <string>
#include <termios.h>

namespace vxio {

enum class Framing { Rtu, Ascii };

class SerialPort final : public Transport {
  public:
    // Opens an existing terminal device for exclusive use; nullptr when it is absent, cannot be opened
    // or is no terminal. The line settings stay as they are until setup().
    static std::shared_ptr<SerialPort> open(const std::string& path, Framing framing);
    ~SerialPort() override;

    // Sets the line as applyLineSettings() describes, with DTR and RTS held off. IO_OK or IO_ERR_SETUP.
    int setup(unsigned speed, unsigned bits, unsigned parity, unsigned stop);

    // Discards both queues, gives the line back its settings from before open and closes it. Waits for
    // an exchange in progress; later exchanges find the port closed.
    void close();

    Verdict exchange(const Request& request, std::chrono::milliseconds timeout) override;

    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

  private:
    SerialPort(int fd, Framing framing, const termios& saved) : fd_(fd), framing_(framing), saved_(saved) {}
    int send(const std::uint8_t* bytes, std::size_t count);
    Verdict awaitResponse(const Request& request, const Deadline& deadline);

    std::mutex ioMutex_; // an exchange against close
    int fd_;
    const Framing framing_;
    const termios saved_;
};

} // namespace vxio

#endif
