#include "serial_server.h"

#include "stop_flag.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace vxsim {

namespace {

constexpr int kBitsPerCharacter = 11; // start, 8 data, parity or second stop, stop

bool makeRaw(int fd, int baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0)
        return false;
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    const speed_t speed = baud == 19200 ? B19200 : B9600;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

void sleepUntil(const timespec& at) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

timespec addNanoseconds(timespec t, long long ns) {
    ns += t.tv_nsec;
    t.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    t.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return t;
}

} // namespace

SerialServer::SerialServer(Device& device, Faults& faults, std::uint8_t unit, Framing framing,
                           LineTiming timing)
    : device_(device), faults_(faults), unit_(unit), framing_(framing), timing_(timing) {}

SerialServer::~SerialServer() {
    stop();
    if (fd_ >= 0)
        ::close(fd_);
    if (keepOpenFd_ >= 0)
        ::close(keepOpenFd_);
}

bool SerialServer::openPseudoTerminal(std::string& path, std::string& error) {
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX] = {};
    if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname_r(fd_, name, sizeof name) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    keepOpenFd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keepOpenFd_ < 0 || !makeRaw(keepOpenFd_, timing_.baud)) {
        error = std::string("cannot set up ") + name + ": " + std::strerror(errno);
        return false;
    }
    // Writes must never block for good when nobody reads the other side.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    path_ = path = name;
    return true;
}

bool SerialServer::openDevice(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || !makeRaw(fd_, timing_.baud)) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

void SerialServer::start() {
    thread_ = std::thread([this] { framing_ == Framing::Rtu ? serveRtu() : serveAscii(); });
}

void SerialServer::stop() {
    if (thread_.joinable())
        thread_.join(); // ends once stopRequested is set
}

void SerialServer::serveRtu() {
    // A frame ends after 3.5 quiet characters; unpaced, a little time for a write split in two.
    const int silenceMs = std::max(2, static_cast<int>((7 * characterNs() / 2 + 999999) / 1000000));
    RtuReceiver receiver;
    const auto serve = [this](const std::optional<Bytes>& frame) {
        return frame && frame->size() >= 2 && serveFrame(*frame, frame->size() + 2);
    };
    while (!stopRequested) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, receiver.pending() ? silenceMs : kLookMs);
        if (ready == 0) {
            serve(receiver.silence());
            continue;
        }
        std::uint8_t chunk[256];
        const ssize_t n = ready < 0 ? -1 : ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs)); // line hung up for now
            continue;
        }
        // What came behind an answered request came while this device was busy (see answer()).
        for (ssize_t i = 0; i < n; ++i)
            if (serve(receiver.feed(chunk[i]))) {
                receiver = RtuReceiver();
                break;
            }
    }
}

void SerialServer::serveAscii() {
    AsciiReceiver receiver;
    while (!stopRequested) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, kLookMs) <= 0)
            continue;
        char chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs)); // line hung up for now
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const auto frame = receiver.feed(chunk[i]);
            if (!frame || !frame->checksumOk || frame->bytes.size() < 2)
                continue;
            serveFrame(frame->bytes, 2 * (frame->bytes.size() + 1) + 3);
        }
    }
}

bool SerialServer::serveFrame(const Bytes& frame, std::size_t requestChars) {
    const Bytes pdu(frame.begin() + 1, frame.end());
    const std::uint8_t to = frame[0];
    const bool also = std::find(alsoUnits_.begin(), alsoUnits_.end(), to) != alsoUnits_.end();
    const auto reply = replyTo(device_, faults_, also ? to : unit_, to, pdu, false);
    if (reply)
        answer(*reply, requestChars);
    return reply.has_value();
}

void SerialServer::answer(const Reply& reply, std::size_t requestChars) {
    if (reply.delayMs > 0 && !sleepUnless(std::chrono::milliseconds(reply.delayMs), [] { return false; }))
        return;
    discardPendingInput();
    // A pseudo-terminal delivers the request at once; a real line would still be carrying it.
    const long long charNs = characterNs();
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    sleepUntil(
        addNanoseconds(at, timing_.turnaroundMs * 1000000LL + charNs * static_cast<long long>(requestChars)));

    if (framing_ == Framing::Rtu) {
        const Bytes frame = rtuFrame(reply.unit, reply.pdu, reply.corruptChecksum);
        transmit(frame.data(), frame.size());
    } else {
        const std::string frame = asciiFrame(reply.unit, reply.pdu, reply.corruptChecksum);
        transmit(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
    }
}

long long SerialServer::characterNs() const {
    return timing_.baud > 0 ? kBitsPerCharacter * 1000000000LL / timing_.baud : 0;
}

void SerialServer::discardPendingInput() {
    // Whatever arrived while this device was busy was sent by a master that had given up waiting; a
    // half-duplex slave never hears it. Answering it later would hand the master stale answers.
    char sink[256];
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && ::read(fd_, sink, sizeof sink) > 0) {
    }
}

void SerialServer::transmit(const std::uint8_t* data, std::size_t size) {
    // Paced, a character reaches the other side when its last bit has been sent: one character time
    // after the previous one. Unpaced, everything goes in one write.
    const long long charNs = characterNs();
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::size_t sent = 0;
    while (sent < size) {
        const std::size_t chunk = charNs > 0 ? 1 : size - sent;
        if (charNs > 0) {
            next = addNanoseconds(next, charNs);
            sleepUntil(next);
        }
        ssize_t n;
        while ((n = ::write(fd_, data + sent, chunk)) < 0 && errno == EINTR) {
        }
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd_, POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && ::poll(&p, 1, 1000) > 0)
            continue;
        // Nobody drains the line: drop the answer instead of stalling the simulator.
        if (keepOpenFd_ >= 0)
            tcflush(keepOpenFd_, TCIFLUSH);
        return;
    }
}

} // namespace vxsim
