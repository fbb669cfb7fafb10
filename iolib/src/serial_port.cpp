#include "serial_port.h"

#include "line_settings.h"
#include "vxio.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vxio {

namespace {

// A write that makes no progress for this long has met a stalled line.
constexpr int kWriteStallMilliseconds = 1000;

// Gathers one response as it arrives, in the port's framing.
class ResponseCollector {
  public:
    explicit ResponseCollector(Framing framing) : framing_(framing) {}

    Verdict take(const Request& request, std::span<const std::uint8_t> bytes) {
        if (framing_ == Framing::Ascii)
            return recogniser_.feed(bytes) ? examineAsciiResponse(request, recogniser_.frame())
                                           : kKeepWaiting;
        std::copy(bytes.begin(), bytes.end(), held_.begin() + heldLength_);
        heldLength_ += bytes.size();
        return examineRtuResponse(request, std::span(held_.data(), heldLength_));
    }

  private:
    Framing framing_;
    std::array<std::uint8_t, kResponseCapacity> held_{};
    std::size_t heldLength_ = 0;
    AsciiRecogniser recogniser_;
};

// Raises the break condition for its lifetime; a driver without break support is no error.
class BreakCondition {
  public:
    explicit BreakCondition(int fd) : fd_(fd) { ::ioctl(fd_, TIOCSBRK); }
    ~BreakCondition() { ::ioctl(fd_, TIOCCBRK); }
    BreakCondition(const BreakCondition&) = delete;
    BreakCondition& operator=(const BreakCondition&) = delete;

  private:
    int fd_;
};

} // namespace

std::shared_ptr<SerialPort> SerialPort::open(const std::string& path, Framing framing) {
    // Non-blocking: opening must not wait for a carrier, and reads only ever take what has arrived.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) { // not a terminal
        ::close(fd);
        return nullptr;
    }
    ::ioctl(fd, TIOCEXCL); // keep other programs off the line while it is ours
    return std::shared_ptr<SerialPort>(new SerialPort(fd, framing, saved));
}

SerialPort::~SerialPort() {
    close();
}

int SerialPort::setup(unsigned speed, unsigned bits, unsigned parity, unsigned stop) {
    std::lock_guard lock(ioMutex_);
    if (fd_ < 0)
        return IO_ERR_OPEN;
    const int result = [&] {
        const BreakCondition lineBreak(fd_); // the line idles in break while it changes
        ::tcflush(fd_, TCIOFLUSH);
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0 || !applyLineSettings(tio, speed, bits, parity, stop) ||
            ::tcsetattr(fd_, TCSANOW, &tio) != 0)
            return IO_ERR_SETUP;
        int modemLines = TIOCM_DTR | TIOCM_RTS;
        ::ioctl(fd_, TIOCMBIC, &modemLines); // held off; lines a port lacks are no error
        return IO_OK;
    }();
    ::tcflush(fd_, TCIOFLUSH);
    return result;
}

void SerialPort::close() {
    std::lock_guard lock(ioMutex_);
    if (fd_ < 0)
        return;
    ::tcflush(fd_, TCIOFLUSH);
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

Verdict SerialPort::exchange(const Request& request, std::chrono::milliseconds timeout) {
    std::lock_guard lock(ioMutex_);
    if (fd_ < 0)
        return decided(IO_ERR_NOT_OPEN);
    ::tcflush(fd_, TCIOFLUSH); // a late answer to an earlier request must not pass for this one's

    int sent = IO_OK;
    if (framing_ == Framing::Rtu) {
        const auto frame = rtuRequest(request);
        sent = send(frame.data(), frame.size());
    } else {
        const auto frame = asciiRequest(request);
        sent = send(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
    if (sent != IO_OK)
        return decided(sent);
    return awaitResponse(request, Deadline(timeout));
}

int SerialPort::send(const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd writable{fd_, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, kWriteStallMilliseconds);
            if (ready == 0 || (ready < 0 && errno != EINTR))
                return IO_ERR_IO;
        } else if (!(n < 0 && errno == EINTR)) {
            return IO_ERR_IO;
        }
    }
    return IO_OK;
}

Verdict SerialPort::awaitResponse(const Request& request, const Deadline& deadline) {
    ResponseCollector collector(framing_);
    std::array<std::uint8_t, kResponseCapacity> chunk{};
    std::size_t received = 0;
    bool hungUp = false;
    for (;;) {
        int waiting = 0;
        if (::ioctl(fd_, FIONREAD, &waiting) != 0)
            return decided(IO_ERR_IO);
        bool gotBytes = false;
        if (waiting > 0) {
            if (received + static_cast<std::size_t>(waiting) >= kResponseCapacity)
                return decided(IO_ERR_OVERFLOW);
            const ssize_t n = ::read(fd_, chunk.data(), static_cast<std::size_t>(waiting));
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return decided(IO_ERR_IO);
            if (n > 0) {
                gotBytes = true;
                received += static_cast<std::size_t>(n);
                const Verdict verdict =
                    collector.take(request, std::span(chunk.data(), static_cast<std::size_t>(n)));
                if (verdict.complete)
                    return verdict;
            }
        } else if (hungUp) {
            return decided(IO_ERR_IO); // the device went away: nothing more can come
        }

        if (deadline.passed())
            return decided(IO_ERR_TIMEOUT);
        if (gotBytes)
            continue;
        pollfd readable{fd_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, deadline.pollMilliseconds());
        if (ready < 0 && errno != EINTR)
            return decided(IO_ERR_IO);
        hungUp = ready > 0 && (readable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
}

} // namespace vxio
