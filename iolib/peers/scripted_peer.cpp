/*
 * Plays a device on a descriptor: one thread collects incoming bytes, cuts them into requests of a
 * fixed size, records each and writes the responder's chunks back. The serving thread and the
 * callers share requests_ under mutex_, and requestCame_ tells waiting callers that it has grown.
 * Start a peer once, with serve or serveFirstConnection: stopping_ is never reset, and assigning
 * over a joinable thread terminates the program.
 */
#include "scripted_peer.h"

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

namespace {

// How often the peer looks at its stop request while idle.
constexpr int kIdleLookMilliseconds = 20;
// Lets one chunk be read before the next one is written.
constexpr auto kPauseBetweenChunks = std::chrono::milliseconds(30);

// Repeats after partial writes until everything is out; an error drops the rest without a report.
void writeAll(int fd, const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

Bytes bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

ScriptedPeer::ScriptedPeer(std::size_t requestSize, Responder responder)
    : requestSize_(requestSize), responder_(std::move(responder)) {}

ScriptedPeer::~ScriptedPeer() {
    stop();
}

void ScriptedPeer::serve(int fd) {
    thread_ = std::thread([this, fd] { run(fd); });
}

void ScriptedPeer::serveFirstConnection(int listener) {
    thread_ = std::thread([this, listener] {
        int connection = -1;
        // Polls before accepting, so that stop() is noticed within about 20 ms even if nobody
        // connects.
        while (connection < 0 && !stopping_) {
            pollfd ready{listener, POLLIN, 0};
            if (::poll(&ready, 1, kIdleLookMilliseconds) > 0)
                connection = ::accept(listener, nullptr, nullptr);
        }
        if (connection < 0)
            return;
        run(connection);
        ::close(connection);
    });
}

void ScriptedPeer::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::vector<Bytes> ScriptedPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<Bytes> ScriptedPeer::awaitRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested under the lock, so requests that came before the call count too.
    // After the timeout the list may be shorter than count.
    requestCame_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_.size() >= count; });
    return requests_;
}

void ScriptedPeer::run(int fd) {
    Bytes pending;
    std::uint8_t chunk[4096];
    while (!stopping_) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, kIdleLookMilliseconds) <= 0)
            continue;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return; // the other side went away
        pending.insert(pending.end(), chunk, chunk + n);
        // A read need not match request borders. With a requestSize_ of 8, a read of 20 bytes
        // yields two requests and leaves 4 bytes pending for the next read. The size must be above
        // zero, or this loop would never end.
        while (pending.size() >= requestSize_) {
            const Bytes request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(requestSize_));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(requestSize_));
            {
                // Recorded before the responder runs, and the lock is released first, so a slow or
                // pausing reply does not block requests().
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            requestCame_.notify_all();
            const auto reply = responder_(request);
            for (std::size_t i = 0; i < reply.size(); ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(kPauseBetweenChunks);
                writeAll(fd, reply[i]);
            }
        }
    }
}

} // namespace vxtest
