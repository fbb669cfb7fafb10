#include "control_socket.h"

#include "stop_flag.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace vxsim {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    const int code = errno;
    return what + " " + path + ": " + std::strerror(code);
}

// Removes path only while it is still the socket file (device, inode) that this run made.
void removeIfStill(const std::string& path, dev_t device, ino_t inode) {
    struct stat now {};
    if (::lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode)
        ::unlink(path.c_str());
}

// Makes room at the socket's path: nothing there is fine; a socket whose listener is gone (a run that
// was killed) is removed; anything else stays and is reported, since it may be another program's file
// or the control socket of a simulator that still runs.
bool clearStaleSocket(const std::string& path, const sockaddr_un& address, std::string& error) {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
        if (errno == ENOENT)
            return true;
        error = systemError("cannot look at the control socket path", path);
        return false;
    }
    if (!S_ISSOCK(found.st_mode)) {
        error = "the control socket path " + path +
                " is taken by something that is not a socket; it is left as it is";
        return false;
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) {
        error = systemError("cannot probe the control socket", path);
        return false;
    }
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int probeError = errno;
    ::close(probe);
    if (answered || probeError != ECONNREFUSED) {
        // Only a refusal proves that nobody listens; a full backlog or a denied access may be a live one.
        error = answered ? "another program answers on the control socket " + path + "; it is left as it is"
                         : "cannot tell whether the control socket " + path + " is still in use (" +
                               std::strerror(probeError) + "); it is left as it is";
        return false;
    }
    // Remove only the socket that was probed, not one that another simulator has put there since; what
    // is left at the path then makes bind fail, which is reported.
    removeIfStill(path, found.st_dev, found.st_ino);
    return true;
}

} // namespace

ControlSocket::~ControlSocket() {
    stop();
}

bool ControlSocket::open(const std::string& path, std::string& error) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "control socket path is empty or too long: " + path;
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (!clearStaleSocket(path, address, error))
        return false;

    // bind never replaces what is at the path (it fails with EADDRINUSE), so nothing that appeared since
    // the check is lost. The mode is set before listen: until then every connect is refused, so the
    // umask-given mode of that moment lets nobody in. The umask itself is process-wide and stays as it is.
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = systemError("cannot open the control socket", path);
        if (listenFd_ >= 0)
            ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    struct stat bound {};
    const bool made = ::lstat(path.c_str(), &bound) == 0 && S_ISSOCK(bound.st_mode);
    if (!made || ::fchmodat(AT_FDCWD, path.c_str(), S_IRUSR | S_IWUSR, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        error = made ? systemError("cannot open the control socket", path)
                     : "the control socket " + path + " was replaced as it was made";
        ::close(listenFd_);
        listenFd_ = -1;
        if (made)
            removeIfStill(path, bound.st_dev, bound.st_ino);
        return false;
    }
    boundDevice_ = bound.st_dev;
    boundInode_ = bound.st_ino;
    path_ = path;
    return true;
}

void ControlSocket::start(Handler handler) {
    handler_ = std::move(handler);
    thread_ = std::thread([this] { serve(); });
}

void ControlSocket::stop() {
    if (thread_.joinable())
        thread_.join(); // ends once stopRequested is set
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        removeIfStill(path_, boundDevice_, boundInode_);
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
