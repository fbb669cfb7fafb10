// A Unix-domain stream socket that accepts control lines from any number of clients (for demos).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace vxsim {

class ControlSocket {
  public:
    using Handler = std::function<std::string(const std::string& line)>;

    ~ControlSocket();
    bool open(const std::string& path, std::string& error);
    void start(Handler handler);
    void stop(); // joins, closes and removes the socket file

  private:
    void serve();

    std::string path_;
    int listenFd_ = -1;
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
