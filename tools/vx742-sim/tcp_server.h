// Modbus TCP slave: one thread accepts, one thread serves each client connection.
#pragma once

#include "device.h"
#include "faults.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vxsim {

class TcpServer {
  public:
    TcpServer(Device& device, Faults& faults, std::uint8_t unit);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds and listens on a dotted IPv4 address; port 0 picks a free one. False with a reason on failure.
    bool listen(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    void start();
    void stop();

    // Closes every client connection with a reset, so that the client's next send fails; returns once
    // they are closed.
    void dropConnections();

  private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> drop{false};
        bool done = false; // guarded by mutex_
    };

    void acceptLoop();
    void serve(Connection& connection);
    void reapFinished();

    Device& device_;
    Faults& faults_;
    std::uint8_t unit_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable closed_;
    std::list<std::unique_ptr<Connection>> connections_;
};

} // namespace vxsim
