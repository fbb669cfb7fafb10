// A Unix-domain stream socket that accepts control lines from any number of clients (for demos).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace vxsim {

class ControlSocket {
  public:
    using Handler = std::function<std::string(const std::string& line)>;

    ~ControlSocket();
    // Listens at path with mode 0600 whatever the umask. Something already at path is removed only when
    // it is a socket that nobody answers on (left by a run that ended without cleaning up); a live
    // socket or anything else there is left alone and open fails, saying why.
    bool open(const std::string& path, std::string& error);
    void start(Handler handler);
    void stop(); // joins, closes and removes the socket file if it is still this one's

  private:
    void serve();

    std::string path_;
    int listenFd_ = -1;
    dev_t boundDevice_ = 0; // the socket file made by bind, to tell it from one that replaced it
    ino_t boundInode_ = 0;
    Handler handler_;
    std::thread thread_;
};

// Splits a byte stream into lines (LF, an optional CR before it is dropped).
class LineSplitter {
  public:
    template <typename OnLine> void feed(const char* data, std::size_t size, OnLine onLine) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                if (!pending_.empty() && pending_.back() == '\r')
                    pending_.pop_back();
                onLine(pending_);
                pending_.clear();
            } else if (pending_.size() < 4096) {
                pending_ += data[i];
            }
        }
    }

  private:
    std::string pending_;
};

} // namespace vxsim
