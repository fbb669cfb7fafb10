// Connecting to a peer that lets the connection in late: the first SYN is dropped because the peer's
// accept queue is full, and only a retry gets through.
#include "sim_process.h"
#include "test_links.h"
#include "vxio.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {
namespace {

// A socket of this host connecting to port on loopback whose SYN has been sent more than once.
bool synSentAgain(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits;
        const auto colon = remote.find(':');
        if (state == "02" && colon != std::string::npos &&
            std::stoul(remote.substr(colon + 1), nullptr, 16) == port &&
            std::stoul(retransmits, nullptr, 16) >= 1)
            return true;
    }
    return false;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

TEST(TcpConnect, SucceedsWhenThePeerLetsTheConnectionInOnlyAtARetry) {
    LoopbackListener listener(0);
    const int filler = connectTo(listener.port()); // waits, unaccepted, in the one place of the queue
    ASSERT_GE(filler, 0);

    auto opened = std::async(std::launch::async, [&] { return TCP_Open(u"127.0.0.1", listener.port()); });
    // The library's SYN found the queue full and went unanswered: the system sends it again after 1 s.
    ASSERT_TRUE(waitUntil([&] { return synSentAgain(listener.port()); }));
    const int acceptedFiller = listener.acceptOne(); // room for the next retry
    EXPECT_EQ(opened.get(), IO_OK);
    EXPECT_EQ(TCP_IsOpen(), 1);

    TCP_Close();
    ::close(acceptedFiller);
    ::close(filler);
}

} // namespace
} // namespace vxtest
