/*
 * Answers Modbus TCP requests: the accept thread gives each accepted socket a thread of its own,
 * which receives frames through libmodbus, gets the answer from replyTo and sends it under the
 * request's transaction id. The connection list and the done flags are shared under mutex_, and
 * closed_ tells dropConnections that a connection has ended. Call listen before start; once the
 * accept thread runs, stop returns only after stopRequested is set.
 */
#include "tcp_server.h"

#include "stop_flag.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxsim {

namespace {

bool sendAll(int fd, const Bytes& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE and end the
        // process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// An answer to an earlier transaction, as a device that fell behind would send it: older transaction
// id and different data, which a master must skip.
Bytes staleFrame(std::uint16_t transaction, std::uint8_t unit, Bytes pdu) {
    // Function code and byte count stay, so a read answer remains well formed: 03 02 00 10 becomes
    // 03 02 FF EF.
    for (std::size_t i = 2; i < pdu.size(); ++i)
        pdu[i] = static_cast<std::uint8_t>(~pdu[i]);
    return tcpFrame(static_cast<std::uint16_t>(transaction - 1), unit, pdu);
}

} // namespace

TcpServer::TcpServer(Device& device, Faults& faults, std::uint8_t unit)
    : device_(device), faults_(faults), unit_(unit) {}

TcpServer::~TcpServer() {
    stop();
}

bool TcpServer::listen(const std::string& address, int port, std::string& error) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
        error = "not a dotted IPv4 address: " + address;
        return false;
    }
    modbus_t* ctx = modbus_new_tcp(address.c_str(), port);
    if (!ctx) {
        error = std::string("cannot create the TCP context: ") + modbus_strerror(errno);
        return false;
    }
    listenFd_ = modbus_tcp_listen(ctx, 16);
    // Saved at once, because modbus_free may overwrite errno before the message is built.
    const int listenErrno = errno;
    modbus_free(ctx);
    if (listenFd_ < 0) {
        error =
            "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(listenErrno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    return true;
}

void TcpServer::start() {
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void TcpServer::stop() {
    // The accept thread ends first, so no connection can be added after the list is taken.
    if (acceptThread_.joinable())
        acceptThread_.join(); // ends once stopRequested is set
    std::list<std::unique_ptr<Connection>> all;
    {
        // Joined outside the lock: serve needs mutex_ to finish, so joining while holding it would
        // deadlock.
        std::lock_guard lock(mutex_);
        all.swap(connections_);
    }
    for (auto& c : all)
        if (c->thread.joinable())
            c->thread.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

void TcpServer::acceptLoop() {
    while (!stopRequested) {
        pollfd p{listenFd_, POLLIN, 0};
        reapFinished();
        if (::poll(&p, 1, kLookMs) <= 0)
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The reference stays valid when the list changes, as the list owns pointers and the
        // Connection itself never moves.
        Connection& c = *connection;
        // Held until the thread is stored; serve cannot set done before that, however soon it
        // ends.
        std::lock_guard lock(mutex_);
        connections_.push_back(std::move(connection));
        c.thread = std::thread([this, &c] { serve(c); });
    }
}

void TcpServer::reapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        c->thread.join();
}

void TcpServer::serve(Connection& c) {
    // Never connected; the context only lends its frame parsing to the accepted socket, so the
    // address is unused.
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 0);
    if (ctx) {
        modbus_set_socket(ctx, c.fd);
        modbus_set_indication_timeout(ctx, 0, kLookMs * 1000);
    }
    std::uint8_t adu[MODBUS_TCP_MAX_ADU_LENGTH];
    while (ctx && !stopRequested && !c.drop) {
        const int n = modbus_receive(ctx, adu);
        // An idle client is no error: the time-out just lets the loop look at the stop and drop
        // flags.
        if (n < 0 && errno == ETIMEDOUT)
            continue;
        if (n < 0 || c.drop)
            break; // peer closed, or a frame that cannot be followed any more
        // Seven header bytes and a function code are the least that can be answered.
        if (n < 8)
            continue;
        if (faults_.dropOnRequest) {
            c.drop = true;
            break;
        }
        const std::uint16_t transaction = static_cast<std::uint16_t>(adu[0] << 8 | adu[1]);
        const Bytes pdu(adu + 7, adu + n);
        const auto reply = replyTo(device_, faults_, unit_, adu[6], pdu, true);
        if (!reply)
            continue;
        // A wait cut short sends nothing; the loop condition then ends the thread.
        if (reply->delayMs > 0 &&
            !sleepUnless(std::chrono::milliseconds(reply->delayMs), [&c] { return bool(c.drop); }))
            continue;
        if (faults_.stale && !sendAll(c.fd, staleFrame(transaction, reply->unit, reply->pdu)))
            break;
        if (!sendAll(c.fd, tcpFrame(transaction, reply->unit, reply->pdu)))
            break;
    }
    if (ctx)
        modbus_free(ctx);

    // Closing and setting done under one lock keeps dropConnections from shutting down a
    // descriptor number already closed and perhaps reused.
    std::lock_guard lock(mutex_);
    if (c.drop) {
        // A reset rather than an orderly close: the client learns at its next send that the link is gone.
        const linger abort{1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(c.fd);
    c.done = true;
    closed_.notify_all();
}

void TcpServer::dropConnections() {
    std::unique_lock lock(mutex_);
    for (auto& c : connections_) {
        if (!c->done) {
            c->drop = true;
            ::shutdown(c->fd, SHUT_RD); // wakes the connection's thread
        }
    }
    // Waiting releases mutex_, which the serving threads need to close their sockets; the wait
    // ends after 3 s at the latest.
    closed_.wait_for(lock, std::chrono::seconds(3), [this] {
        for (auto& c : connections_)
            if (!c->done)
                return false;
        return true;
    });
}

} // namespace vxsim
