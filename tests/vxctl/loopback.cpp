#include "loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}
} // namespace

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Below the kernel's range for outgoing connections: a port from that range can be taken at any moment
// by another process's connection, and a client that keeps connecting to a port nobody listens on yet
// (as the publisher does before the broker starts) can be given that very port as its own and connect
// to itself.
int freeLoopbackPort() {
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const int low = 10000;
    const int high = std::max(low + 1000, ephemeralLow) - 1;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<int> ports(low, high);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = ports(pick);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return 0;
        const sockaddr_in a = loopback(port);
        const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (free)
            return port;
    }
    return 0;
}

} // namespace vxtest
