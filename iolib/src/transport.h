// The one shape every link has: carry a request out, then wait until a deadline for its response.
#ifndef VXIO_TRANSPORT_H
#define VXIO_TRANSPORT_H

#include "frames.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace vxio {

using Clock = std::chrono::steady_clock;

// The moment an exchange stops waiting. A time-out of 0 still allows one look at what has arrived.
class Deadline {
  public:
    explicit Deadline(std::chrono::milliseconds timeout) : at_(Clock::now() + timeout) {}
    Clock::time_point at() const { return at_; }
    bool passed() const { return Clock::now() >= at_; }
    // Whole milliseconds left for poll(2), rounded up so that a wait never ends early.
    int pollMilliseconds() const;

  private:
    Clock::time_point at_;
};

inline int Deadline::pollMilliseconds() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

class Transport {
  public:
    virtual ~Transport() = default;

    // One request frame out and at most one response in, waiting until timeout after the request was
    // sent. Runs under the bus lock, so exchanges on one link never overlap.
    virtual Verdict exchange(const Request& request, std::chrono::milliseconds timeout) = 0;

    // Runs once the request cycle has released its locks: a link that found itself broken during the
    // exchange closes here, where closing cannot wait on a lock its own request holds.
    virtual void afterRequest() {}
};

} // namespace vxio

#endif
