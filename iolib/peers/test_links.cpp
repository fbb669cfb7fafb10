/*
 * Wraps a pseudo-terminal pair and a loopback listener so that their descriptors close with the
 * object. Constructors throw when the system refuses an endpoint. Waiting for a connection is
 * bounded by a poll before the accept.
 */
#include "test_links.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {
constexpr int kAcceptWaitMilliseconds = 5000;
}

// Widens byte by byte without decoding, which is right for ASCII text such as terminal paths.
std::u16string utf16(const std::string& text) {
    return {text.begin(), text.end()};
}

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&master_, &terminal_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    path_ = name;
}

PtyPair::~PtyPair() {
    ::close(terminal_);
    if (master_ >= 0)
        ::close(master_);
}

void PtyPair::hangUpDeviceSide() {
    ::close(master_);
    // Keeps the destructor from closing the same number again, which might by then belong to
    // another descriptor.
    master_ = -1;
}

termios PtyPair::lineSettings() const {
    termios tio{};
    ::tcgetattr(terminal_, &tio);
    return tio;
}

LoopbackListener::LoopbackListener(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed sin_port asks bind for a free port; getsockname then fills in the one chosen.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, backlog) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("loopback listener failed");
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

int LoopbackListener::acceptOne() const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, kAcceptWaitMilliseconds) <= 0)
        return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace vxtest
