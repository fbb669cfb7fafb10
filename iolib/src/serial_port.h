// A serial port carrying RTU or ASCII frames: termios in raw mode, poll(2) to wait for the answer.
#ifndef VXIO_SERIAL_PORT_H
#define VXIO_SERIAL_PORT_H

#include "late_answers.h"
#include "transport.h"

#include <memory>
#include <mutex>
#include <optional>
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
    SerialPort(int fd, Framing framing, const termios& saved, std::shared_ptr<LateAnswerLedger> ledger)
        : fd_(fd), framing_(framing), saved_(saved), ledger_(std::move(ledger)) {}
    int send(const std::uint8_t* bytes, std::size_t count);
    Verdict awaitResponse(const Request& request, const Deadline& deadline,
                          std::optional<Clock::time_point>& firstByteAt);
    // Discards what arrives until no earlier request may still be answered and the line is quiet (or
    // the wait's bound is reached); what it hears tells the ledger how late the device answers.
    void letLineSettle(std::chrono::milliseconds timeout);
    // The line's end-of-frame silence at its current speed.
    Clock::duration characterSilence() const;
    // Keeps that silence for the exchanges (the speed changes only in setup) and gives the ledger its
    // slack.
    void takeLineSpeed();
    // An RTU frame ends with silence: a request sent right after an answer would run on from it for
    // every other unit on a shared line, and the one addressed would not see it. So it waits until the
    // line has been quiet that long.
    void awaitFrameGap();

    std::mutex ioMutex_; // an exchange against close
    int fd_;
    const Framing framing_;
    const termios saved_;
    // A serial line has no request ids: an answer that comes after its request gave up would pass for
    // the answer to the next request of the same size. So the next request waits until no earlier one
    // may still be answered; the ledger outlives this port, for the next one opened on the same line.
    // Null only for checks that must show the fault.
    const std::shared_ptr<LateAnswerLedger> ledger_;
    std::optional<Clock::time_point> lastHeard_; // when the last exchange ended
    Clock::duration silence_{};                  // characterSilence() at the line's current speed
};

} // namespace vxio

#endif
