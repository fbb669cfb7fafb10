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
constexpr std::size_t kReceiveChunk = 100;
// A quick peer (a gateway on this host or next to it) answers within this. Waiting for it awake spares
// the sleep and wake-up on the condition variable; the yield leaves the processor to the receive thread.
constexpr auto kSpinBeforeSleeping = std::chrono::microseconds(100);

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
    std::array<std::uint8_t, kReceiveChunk> chunk{};
    for (;;) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n > 0) {
            {
                std::lock_guard lock(responseMutex_);
                arrivals_.fetch_add(1, std::memory_order_release);
                // Bytes that would overflow the buffer are dropped; the exchange then runs out of time.
                if (responseLength_ + static_cast<std::size_t>(n) < response_.size()) {
                    std::copy(chunk.begin(), chunk.begin() + n, response_.begin() + responseLength_);
                    responseLength_ += static_cast<std::size_t>(n);
                }
            }
            arrived_.notify_one();
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue; // receive time-out: nothing came, look again
        } else {
            return; // peer closed, connection broken or shut down by close()
        }
    }
}

Verdict TcpLink::exchange(const Request& request, std::chrono::milliseconds timeout) {
    std::lock_guard io(ioMutex_);
    if (fd_ < 0)
        return decided(IO_ERR_NOT_OPEN);
    const std::uint16_t transaction = static_cast<std::uint16_t>(transactionCounter.fetch_add(1) + 1);
    const auto frame = tcpRequest(request, transaction);
    {
        std::lock_guard lock(responseMutex_);
        responseLength_ = 0; // whatever came before belongs to earlier requests
    }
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

Verdict TcpLink::awaitResponse(const Request& request, std::uint16_t transaction, const Deadline& deadline) {
    std::unique_lock lock(responseMutex_);
    for (;;) {
        const Verdict verdict =
            examineTcpResponse(request, transaction, std::span(response_.data(), responseLength_));
        if (verdict.complete)
            return verdict;
        const std::size_t seen = responseLength_;
        if (!arrivedSoon(lock, seen, deadline) &&
            !arrived_.wait_until(lock, deadline.at(), [&] { return responseLength_ != seen; }))
            return decided(IO_ERR_TIMEOUT);
    }
}

bool TcpLink::arrivedSoon(std::unique_lock<std::mutex>& lock, std::size_t seen, const Deadline& deadline) {
    const std::uint32_t before = arrivals_.load(std::memory_order_acquire);
    lock.unlock();
    const auto giveUp = std::min(Clock::now() + kSpinBeforeSleeping, deadline.at());
    while (arrivals_.load(std::memory_order_acquire) == before && Clock::now() < giveUp)
        std::this_thread::yield();
    lock.lock();
    return responseLength_ != seen;
}

} // namespace vxio
