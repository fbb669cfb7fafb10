// A file whose opening blocks, for tests of programs that must never open (or read) a file on a thread
// that has to stay responsive: another process holds the file under a write lease, so every open()
// waits until the holder lets go, as reading /proc/kmsg waits for the kernel's next message.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>

namespace vxtest {

class LeasedFile {
  public:
    // Creates the file at path with a few bytes and has a child process lease it. When the kernel or
    // the file system refuses leases, available() is false and why() says so.
    explicit LeasedFile(std::string path);
    // Lets go and reaps the holder; the file stays.
    ~LeasedFile();
    LeasedFile(const LeasedFile&) = delete;
    LeasedFile& operator=(const LeasedFile&) = delete;

    bool available() const { return holder_ > 0 && why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }

    // True once anybody has tried to open the file (the holder was told to give up its lease).
    bool openAttempted();
    // Ends the lease, so that a blocked open goes on. Any thread may call it, any number of times.
    void letGo();

  private:
    std::string path_;
    std::string why_;
    pid_t holder_ = -1;
    std::atomic<int> keepFd_{-1}; // closing it tells the holder to let go
    int reportFd_ = -1;           // the holder writes 'r' (ready), 'e' (refused), 'o' (an open came)
    bool opened_ = false;
};

} // namespace vxtest
