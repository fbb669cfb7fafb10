// Real endpoints for the library's tests: a pseudo-terminal pair and a loopback TCP listener.
#ifndef VXIO_TEST_LINKS_H
#define VXIO_TEST_LINKS_H

#include <cstdint>
#include <string>
#include <termios.h>

namespace vxtest {

std::u16string utf16(const std::string& text);

// The library opens the terminal side by its path; the test plays the device on the other side.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& path() const { return path_; }
    std::u16string name() const { return utf16(path_); }
    int deviceSide() const { return master_; }
    // The device disappears, as an unplugged adapter does.
    void hangUpDeviceSide();
    // The terminal's line settings as the library left them.
    termios lineSettings() const;

  private:
    int master_ = -1;
    int terminal_ = -1; // held open so the device side never sees a hang-up between tests
    std::string path_;
};

// A listening socket on 127.0.0.1 at a port the system picks. With a backlog of 0 one connection that
// is not accepted fills the queue, and the system drops further connection attempts until it is.
class LoopbackListener {
  public:
    explicit LoopbackListener(int backlog = 4);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int fd() const { return fd_; }
    std::uint16_t port() const { return port_; }
    // Accepts one connection, waiting at most a few seconds; -1 when none came.
    int acceptOne() const;

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace vxtest

#endif
