// A Modbus TCP connection: each request goes out from the caller's thread, which then waits in poll(2)
// and reads its own answer; a watcher thread notices when the peer closes the connection.
#ifndef VXIO_TCP_LINK_H
#define VXIO_TCP_LINK_H

#include "transport.h"

#include <atomic>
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
    // Drops what the peer sent before this request went out: it answers earlier requests.
    void discardUnread();
    // Appends what has arrived to the response; false when the peer closed or the connection broke.
    bool receiveArrived();
    void receive(int fd);

    std::mutex ioMutex_; // an exchange against close
    int fd_;
    const BrokenHandler onBroken_;
    std::atomic<bool> broken_{false};
    std::thread receiver_;

    // What the peer sent since the current request went out; only the exchange touches it.
    std::array<std::uint8_t, kResponseCapacity> response_{};
    std::size_t responseLength_ = 0;
    bool peerGone_ = false; // the peer closed its side: no answer can come any more
};

} // namespace vxio

#endif
