/*
 * Serves control lines over a Unix-domain socket from one background thread. open() must succeed
 * before start(), which launches serve(); that loop polls the listener and all clients, cuts their
 * bytes into lines and sends back the handler's reply to each. The handler runs on this thread, so
 * whatever it touches must tolerate that.
 */
#include "control_socket.h"

#include "stop_flag.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vxsim {

ControlSocket::~ControlSocket() {
    stop();
}

bool ControlSocket::open(const std::string& path, std::string& error) {
    sockaddr_un address{};
    // The path must leave room for its terminating zero, which the memcpy below copies too.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "control socket path is empty or too long: " + path;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str()); // a socket left behind by an earlier run
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        error = "cannot open the control socket " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

void ControlSocket::start(Handler handler) {
    handler_ = std::move(handler);
    thread_ = std::thread([this] { serve(); });
}

// Blocks until serve() sees stopRequested, so set that flag first. A second call does nothing, as
// the thread is joined and the descriptor is -1.
void ControlSocket::stop() {
    if (thread_.joinable())
        thread_.join(); // ends once stopRequested is set
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(path_.c_str());
        listenFd_ = -1;
    }
}

void ControlSocket::serve() {
    std::map<int, LineSplitter> clients;
    while (!stopRequested) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
        for (const auto& [fd, splitter] : clients)
            fds.push_back({fd, POLLIN, 0});
        // The timeout bounds how long a stop request can go unnoticed.
        if (::poll(fds.data(), fds.size(), kLookMs) <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients[fd];
        }
        // Walks the fds snapshot rather than the map, so erasing a client inside the loop is
        // harmless.
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            char chunk[512];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            clients[fd].feed(chunk, static_cast<std::size_t>(n), [&](const std::string& line) {
                const std::string reply = handler_(line) + "\n";
                // MSG_NOSIGNAL keeps a client that has already gone from killing the process with
                // SIGPIPE.
                [[maybe_unused]] const ssize_t written = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            });
        }
    }
    for (const auto& [fd, splitter] : clients)
        ::close(fd);
}

} // namespace vxsim
