// A Modbus TCP connection: requests go out from the caller's thread, a receive thread collects whatever
// the peer sends and wakes the waiting exchange.
#ifndef VXIO_TCP_LINK_H
#define VXIO_TCP_LINK_H

#include "transport.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace vxio {

class TcpLink final : public Transport {
  public:
    // Called after a request whose send failed; closes the link if it is still the open one.
    using BrokenHandler = void (*)(TcpLink& link);

    // A fresh IPv4 stream socket; nullptr when none can be had.
    static std::shared_ptr<TcpLink> create(BrokenHandler onBroken);
    ~TcpLink() override;

    // No delay, 1 s send and receive time-outs. IO_OK or IO_ERR_CONNECT.
    int configure();
    // Dotted IPv4 address only, no name lookup; waits up to 5 s for the peer, independent of the send
    // time-out. IO_OK or IO_ERR_CONNECT.
    int connect(std::string_view address, std::uint16_t port);
    // IO_OK or IO_ERR_NETINIT.
    int startReceiving();
    // Ends the receive thread, waiting for it, and closes the socket. Waits for an exchange in progress.
    void close();

    Verdict exchange(const Request& request, std::chrono::milliseconds timeout) override;
    void afterRequest() override;

    TcpLink(const TcpLink&) = delete;
    TcpLink& operator=(const TcpLink&) = delete;

  private:
    TcpLink(int fd, BrokenHandler onBroken) : fd_(fd), onBroken_(onBroken) {}
    bool sendAll(std::span<const std::uint8_t> bytes);
    Verdict awaitResponse(const Request& request, std::uint16_t transaction, const Deadline& deadline);
    // Waits briefly without sleeping for more bytes than seen; false if none came.
    bool arrivedSoon(std::unique_lock<std::mutex>& lock, std::size_t seen, const Deadline& deadline);
    void receive(int fd);

    std::mutex ioMutex_; // an exchange against close
    int fd_;
    const BrokenHandler onBroken_;
    std::atomic<bool> broken_{false};
    std::thread receiver_;

    // What the peer sent since the current request went out; shared with the receive thread.
    std::mutex responseMutex_;
    std::condition_variable arrived_;
    std::array<std::uint8_t, kResponseCapacity> response_{};
    std::size_t responseLength_ = 0;
    std::atomic<std::uint32_t> arrivals_{0}; // chunks appended, for waiting without the lock
};

} // namespace vxio

#endif
