/*
 * Relays bytes between a client and the upstream port on one background thread and counts the
 * client's request frames on the way. The thread waits on the listener and a wake pipe, and runs
 * serve() itself, so a second client stays in the listen queue until the first has gone. serve()
 * counts a chunk before forwarding it, so a request is included by the time its answer arrives.
 */
#include "counting_proxy.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {

constexpr std::size_t kHeader = 7; // transaction, protocol, length, unit

// send() may accept just part of the data, so the rest is offered again until nothing is left.
bool sendAll(int fd, const unsigned char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

CountingProxy::CountingProxy(int upstreamPort) : m_upstreamPort(upstreamPort) {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port in the address is still 0, so bind picks a free one and getsockname reads it back.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 4) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("counting proxy: no listening socket");
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // A closed write end shows up as a hang-up in revents, which poll reports without
            // being asked.
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                return;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0)
                serve(client);
        }
    });
}

CountingProxy::~CountingProxy() {
    ::close(m_wake[1]);
    // The thread still polls the listener and the read end, so these are closed after it has
    // ended.
    m_thread.join();
    ::close(m_wake[0]);
    ::close(m_listener);
}

void CountingProxy::countRequests(const unsigned char* data, std::size_t size) {
    m_partial.append(data, size);
    while (m_partial.size() >= kHeader) {
        // The big-endian length in bytes 4 and 5 counts from the unit byte on, so 6 bytes come
        // before what it covers: length 6 makes a frame of 12.
        const std::size_t frame = 6 + ((std::size_t(m_partial[4]) << 8) | m_partial[5]);
        if (m_partial.size() < frame)
            return;
        // Function, start address and register count take 5 bytes after the header. The bytes 03
        // 00 64 00 0A ask for 10 registers, read from offsets 10 and 11.
        if (frame >= kHeader + 5 && m_partial[kHeader] == 0x03)
            m_registers += (std::uint64_t(m_partial[kHeader + 3]) << 8) | m_partial[kHeader + 4];
        ++m_requests;
        m_partial.erase(0, frame);
    }
}

// One connection at a time, as vxctl makes them; it ends when either side closes.
void CountingProxy::serve(int client) {
    const int upstream = connectLoopback(m_upstreamPort);
    // Leftover bytes of a former connection would shift the frame boundaries of this one.
    m_partial.clear();
    unsigned char buffer[4096];
    while (upstream >= 0) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents)
            break;
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            countRequests(buffer, std::size_t(n));
            if (!sendAll(upstream, buffer, std::size_t(n)))
                break;
        }
        if (fds[1].revents) {
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !sendAll(client, buffer, std::size_t(n)))
                break;
        }
    }
    if (upstream >= 0)
        ::close(upstream);
    ::close(client);
}

} // namespace vxtest
