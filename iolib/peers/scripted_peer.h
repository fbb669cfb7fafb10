// A device that answers from a script: it reads each request, records it and sends back the chunks a
// responder returns for it.
#ifndef VXIO_SCRIPTED_PEER_H
#define VXIO_SCRIPTED_PEER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {

using Bytes = std::vector<std::uint8_t>;
Bytes bytesOf(const std::string& text);

// The chunks sent back for one request, written apart (with a short pause between them) so that they
// arrive as separate reads. No chunks: no answer.
using Responder = std::function<std::vector<Bytes>(const Bytes& request)>;

class ScriptedPeer {
  public:
    ScriptedPeer(std::size_t requestSize, Responder responder);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Serves on fd, which stays the caller's.
    void serve(int fd);
    // Serves the first connection to the listening socket, then closes that connection.
    void serveFirstConnection(int listener);
    void stop();

    std::vector<Bytes> requests() const;
    // Waits, a few seconds at most, until count requests have come in; returns those that did.
    std::vector<Bytes> awaitRequests(std::size_t count) const;

  private:
    void run(int fd);

    const std::size_t requestSize_;
    const Responder responder_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable requestCame_;
    std::vector<Bytes> requests_;
};

} // namespace vxtest

#endif
