#include "tcp_link.h"

#include "vxio.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vxio {

namespace {

constexpr int kSocketTimeoutMilliseconds = 1000;

// Transaction identifiers run on across links for the life of the process; the first one sent is 1.
std::atomic<std::uint16_t> transactionCounter{0};

bool setTimeout(int fd, int option) {
    const timeval tv{kSocketTimeoutMilliseconds / 1000, (kSocketTimeoutMilliseconds % 1000) * 1000};
    return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

} // namespace

std::shared_ptr<TcpLink> TcpLink::create(BrokenHandler onBroken) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return nullptr;
    return std::shared_ptr<TcpLink>(new TcpLink(fd, onBroken));
}

TcpLink::~TcpLink() {
    close();
}

int TcpLink::configure() {
    const int on = 1;
    const bool done = ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 &&
                      setTimeout(fd_, SO_SNDTIMEO) && setTimeout(fd_, SO_RCVTIMEO);
    return done ? IO_OK : IO_ERR_CONNECT;
}

namespace {

// A connect gets this long, whatever the send time-out: a lost SYN is sent again after 1 s and again
// 2 s later, and a gateway whose accept queue is full lets the retry through once it has caught up.
constexpr int kConnectMilliseconds = 5000;

// Waits until a connect started without blocking has ended, or the deadline passed; true when it
// connected.
bool connectFinished(int fd, const Deadline& deadline) {
    pollfd writable{fd, POLLOUT, 0};
    int ready = 0;
    do
        ready = ::poll(&writable, 1, deadline.pollMilliseconds());
    while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    return ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

int TcpLink::connect(std::string_view address, std::uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (::inet_pton(AF_INET, std::string(address).c_str(), &peer.sin_addr) != 1)
        return IO_ERR_CONNECT;
    // Without blocking, so that the send time-out does not cut the connect short.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0)
        return IO_ERR_CONNECT;
    const Deadline deadline{std::chrono::milliseconds(kConnectMilliseconds)};
    const bool connected = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 ||
                           (errno == EINPROGRESS && connectFinished(fd_, deadline));
    // Sends and the receive thread block again, bounded by the socket time-outs.
    if (!connected || ::fcntl(fd_, F_SETFL, flags) != 0)
        return IO_ERR_CONNECT;
    return IO_OK;
}

int TcpLink::startReceiving() {
    try {
        receiver_ = std::thread(&TcpLink::receive, this, fd_);
    } catch (const std::system_error&) {
        return IO_ERR_NETINIT;
    }
    return IO_OK;
}

void TcpLink::close() {
    std::lock_guard io(ioMutex_);
    if (fd_ < 0)
        return;
    ::shutdown(fd_, SHUT_RDWR); // wakes the receive thread at once
    if (receiver_.joinable())
        receiver_.join();
    ::close(fd_);
    fd_ = -1;
}

void TcpLink::receive(int fd) {
    // Only a hang-up or an error wakes this thread: the answers are read by the exchange that waits for
    // them, so a request costs one wake-up, not two.
    for (;;) {
        pollfd watched{fd, POLLRDHUP, 0};
        const int ready = ::poll(&watched, 1, -1);
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return; // peer closed, connection broken or shut down by close()
    }
}

Verdict TcpLink::exchange(const Request& request, std::chrono::milliseconds timeout) {
    std::lock_guard io(ioMutex_);
    if (fd_ < 0)
        return decided(IO_ERR_NOT_OPEN);
    const std::uint16_t transaction = static_cast<std::uint16_t>(transactionCounter.fetch_add(1) + 1);
    const auto frame = tcpRequest(request, transaction);
    discardUnread();
    if (!sendAll(frame)) {
        broken_ = true;
        return decided(IO_ERR_NOT_OPEN);
    }
    return awaitResponse(request, transaction, Deadline(timeout));
}

void TcpLink::afterRequest() {
    if (broken_ && onBroken_)
        onBroken_(*this);
}

bool TcpLink::sendAll(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

void TcpLink::discardUnread() {
    // A peer that never stops sending must not hold the request back: what is still coming once this
    // much is gone is skipped by its transaction identifier, or fills the buffer and is dropped.
    constexpr int kMostReads = 64;
    responseLength_ = 0;
    for (int reads = 0; reads < kMostReads && !peerGone_ && receiveArrived() && responseLength_ > 0; ++reads)
        responseLength_ = 0;
    responseLength_ = 0;
}

bool TcpLink::receiveArrived() {
    std::array<std::uint8_t, 256> overflow;
    for (;;) {
        // Bytes beyond the response buffer are dropped: an answer that long never completes and the
        // exchange runs out of time.
        const std::size_t room = response_.size() - 1 - responseLength_;
        std::uint8_t* into = room > 0 ? response_.data() + responseLength_ : overflow.data();
        const ssize_t n = ::recv(fd_, into, room > 0 ? room : overflow.size(), MSG_DONTWAIT);
        if (n > 0) {
            if (room > 0)
                responseLength_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        peerGone_ = true; // closed or broken; requests still go out until a send fails
        return false;
    }
}

Verdict TcpLink::awaitResponse(const Request& request, std::uint16_t transaction, const Deadline& deadline) {
    for (;;) {
        if (peerGone_) {
            std::this_thread::sleep_until(deadline.at()); // nothing can come; the time-out stands
            return decided(IO_ERR_TIMEOUT);
        }
        pollfd readable{fd_, POLLIN, 0};
        const int ready = ::poll(&readable, 1, deadline.pollMilliseconds());
        if (ready < 0 && errno != EINTR) {
            peerGone_ = true;
            continue;
        }
        if (ready > 0 && receiveArrived()) {
            const Verdict verdict =
                examineTcpResponse(request, transaction, std::span(response_.data(), responseLength_));
            if (verdict.complete)
                return verdict;
        }
        if (ready == 0 || deadline.passed())
            return decided(IO_ERR_TIMEOUT);
    }
}

} // namespace vxio
