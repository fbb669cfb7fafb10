#include "leased_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest {

namespace {

int g_holderReportFd = -1; // in the holder process only

// The kernel tells the holder with SIGIO that somebody wants to open the file.
void noteOpenAttempt(int) {
    const char opened = 'o';
    [[maybe_unused]] const ssize_t n = ::write(g_holderReportFd, &opened, 1);
}

// The holder: only async-signal-safe calls, since the test process may have threads.
[[noreturn]] void holdLease(const char* path, int keepFd, int reportFd) {
    g_holderReportFd = reportFd;
    struct sigaction action {};
    action.sa_handler = noteOpenAttempt;
    ::sigaction(SIGIO, &action, nullptr);
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    const char state = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'r' : 'e';
    [[maybe_unused]] ssize_t n = ::write(reportFd, &state, 1);
    if (state == 'e')
        ::_exit(1);
    char c;
    while (::read(keepFd, &c, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0); // the lease ends with the process
}

} // namespace

LeasedFile::LeasedFile(std::string path) : path_(std::move(path)) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Text whose name says nothing of its type: a reader that wants its type must look inside.
    const char text[] = "kernel: something happened\n";
    const bool written = fd >= 0 && ::write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1);
    if (fd >= 0)
        ::close(fd); // a write lease needs the holder's descriptor to be the only one
    int keep[2], report[2];
    if (!written || ::pipe2(keep, O_CLOEXEC) != 0) {
        why_ = "cannot make " + path_ + ": " + std::strerror(errno);
        return;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        ::close(keep[0]);
        ::close(keep[1]);
        return;
    }
    holder_ = ::fork();
    if (holder_ == 0) {
        ::close(keep[1]);
        ::close(report[0]);
        holdLease(path_.c_str(), keep[0], report[1]);
    }
    ::close(keep[0]);
    ::close(report[1]);
    keepFd_ = keep[1];
    reportFd_ = report[0];
    if (holder_ < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    pollfd p{reportFd_, POLLIN, 0};
    char state = 0;
    if (::poll(&p, 1, 10000) <= 0 || ::read(reportFd_, &state, 1) != 1 || state != 'r')
        why_ = "the file system or the kernel refuses a write lease on " + path_;
}

LeasedFile::~LeasedFile() {
    letGo();
    if (holder_ > 0)
        ::waitpid(holder_, nullptr, 0);
    if (reportFd_ >= 0)
        ::close(reportFd_);
}

bool LeasedFile::openAttempted() {
    char seen[16];
    pollfd p{reportFd_, POLLIN, 0};
    while (!opened_ && reportFd_ >= 0 && ::poll(&p, 1, 0) > 0) {
        const ssize_t n = ::read(reportFd_, seen, sizeof seen);
        if (n <= 0)
            break;
        opened_ = std::memchr(seen, 'o', static_cast<std::size_t>(n)) != nullptr;
    }
    return opened_;
}

void LeasedFile::letGo() {
    const int fd = keepFd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

} // namespace vxtest
