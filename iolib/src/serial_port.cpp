#include "serial_port.h"

#include "line_settings.h"
#include "vxio.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vxio {

namespace {

// A write that makes no progress for this long has met a stalled line.
constexpr int kWriteStallMilliseconds = 1000;

// Either end may wake a little late; without this an answer exactly as late as covered would race the
// next request.
constexpr auto kWakeUpSlack = std::chrono::milliseconds(5);
// Character times of silence that end a frame; above 19200 bit/s a fixed 1750 us.
constexpr double kFrameGapCharacters = 3.5;
constexpr double kBitsPerCharacter = 11.0; // start, 8 data, parity or second stop, stop
constexpr auto kShortestFrameGap = std::chrono::microseconds(1750);

// Whether requests wait for late answers to earlier ones; VXIO_SERIAL_DRAIN=off turns it off, for checks
// that must show what a late answer does without it.
bool settleWanted() {
    const char* setting = std::getenv("VXIO_SERIAL_DRAIN");
    return !(setting && (std::strcmp(setting, "off") == 0 || std::strcmp(setting, "0") == 0));
}

unsigned bitsPerSecond(speed_t speed) {
    switch (speed) {
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 9600; // the slowest speed the port is set to: the longest gap
    }
}

// The ledger's key: the same line under another name (a link under /dev/serial, COMn) is one line; a
// device node made anew (an adapter plugged in again, another pseudo-terminal under a freed name) is
// another line, with nothing owed from the old one.
std::string lineIdentity(const std::string& path) {
    char resolved[PATH_MAX];
    std::string identity = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    struct stat node {};
    if (::stat(identity.c_str(), &node) == 0)
        identity += "@" + std::to_string(node.st_rdev) + "@" + std::to_string(node.st_ctim.tv_sec) + "." +
                    std::to_string(node.st_ctim.tv_nsec);
    return identity;
}

// A well-formed answer ended where it should; any other failure may leave the rest of a frame, or a
// whole late one, still to come.
AnswerKind answerKind(int result) {
    if (result > 0 || result == IO_ERR_EXCEPTION || result == IO_ERR_ECHO || result == IO_ERR_SIZE)
        return AnswerKind::Whole;
    if (result == IO_ERR_CHECKSUM || result == IO_ERR_FRAME || result == IO_ERR_OVERFLOW)
        return AnswerKind::Broken;
    return AnswerKind::None;
}

// What poll(2) reports for fd by the given moment: 0 when nothing came.
short readiness(int fd, Clock::time_point until) {
    const auto left = std::max(until - Clock::now(), Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
    pollfd readable{fd, POLLIN, 0};
    return ::ppoll(&readable, 1, &wait, nullptr) > 0 ? readable.revents : 0;
}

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
    std::shared_ptr<LateAnswerLedger> ledger;
    if (settleWanted())
        ledger = ledgerOfLine(lineIdentity(path));
    auto port = std::shared_ptr<SerialPort>(new SerialPort(fd, framing, saved, std::move(ledger)));
    port->takeLineSpeed();
    return port;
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
    takeLineSpeed();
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
    if (ledger_)
        letLineSettle(timeout);
    if (framing_ == Framing::Rtu)
        awaitFrameGap();
    ::tcflush(fd_, TCIOFLUSH); // a late answer to an earlier request must not pass for this one's

    int sent = IO_OK;
    if (framing_ == Framing::Rtu) {
        const auto frame = rtuRequest(request);
        sent = send(frame.data(), frame.size());
    } else {
        const auto frame = asciiRequest(request);
        sent = send(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
    const Deadline deadline(timeout);
    std::optional<Clock::time_point> firstByteAt;
    const Verdict verdict = sent == IO_OK ? awaitResponse(request, deadline, firstByteAt) : decided(sent);
    lastHeard_ = Clock::now();
    if (ledger_)
        ledger_->exchanged({deadline.at() - timeout, timeout, answerKind(verdict.result), firstByteAt},
                           *lastHeard_);
    return verdict;
}

void SerialPort::awaitFrameGap() {
    if (!lastHeard_)
        return;
    const auto quietEnough = *lastHeard_ + silence_;
    while (Clock::now() < quietEnough)
        std::this_thread::sleep_until(quietEnough);
}

void SerialPort::takeLineSpeed() {
    silence_ = characterSilence();
    if (ledger_)
        ledger_->setSlack(silence_ + kWakeUpSlack);
}

Clock::duration SerialPort::characterSilence() const {
    termios line{};
    const unsigned speed = ::tcgetattr(fd_, &line) == 0 ? bitsPerSecond(::cfgetispeed(&line)) : 9600;
    if (speed > 19200)
        return kShortestFrameGap;
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(kFrameGapCharacters * kBitsPerCharacter / speed));
}

void SerialPort::letLineSettle(std::chrono::milliseconds timeout) {
    // The usual case after a good exchange: nothing owed, nothing heard lately; no read needed.
    if (!ledger_->mayHoldBack(Clock::now()))
        return;
    // A chattering line is waited out for at most one more covered lateness after the wait was due to
    // end, so that it cannot hold requests back for good.
    const auto giveUp = std::max(ledger_->sendAllowedAt(), Clock::now()) + ledger_->latenessCovered(timeout);
    std::array<std::uint8_t, 256> sink{};
    for (;;) {
        // What came while nobody waited is looked at too: it is an answer later than the last wait.
        const ssize_t n = ::read(fd_, sink.data(), sink.size());
        const auto now = Clock::now();
        if (n > 0) {
            ledger_->heardBetweenRequests(now);
            lastHeard_ = now;
        }
        const auto until = std::min(ledger_->sendAllowedAt(), giveUp);
        if (now >= until)
            break;
        if (n > 0 || (n < 0 && errno == EINTR))
            continue; // more may be waiting
        // In raw mode a read with nothing waiting returns 0, as one on a line that hung up does: only
        // poll tells the two apart.
        const short events = readiness(fd_, until);
        if (events == 0 || (events & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break; // quiet long enough, or the device went away (the exchange will find out)
    }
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

Verdict SerialPort::awaitResponse(const Request& request, const Deadline& deadline,
                                  std::optional<Clock::time_point>& firstByteAt) {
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
                if (!firstByteAt)
                    firstByteAt = Clock::now();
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
