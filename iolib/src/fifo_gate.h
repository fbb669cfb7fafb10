// A counting semaphore that lets its waiters through in the order they came, and that can be shut so
// that everyone still waiting leaves without passing.
//
// A plain mutex is no good as the bus lock: the thread that has just released it takes it back within
// microseconds, long before a waiter has woken, so a waiting request can sit behind dozens of exchanges.
// Here a release hands the place to the oldest waiter; a new arrival always queues behind it.
#ifndef VXIO_FIFO_GATE_H
#define VXIO_FIFO_GATE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vxio {

class FifoGate {
  public:
    explicit FifoGate(unsigned places) : free_(places) {}

    // Waits without limit for a place, behind everyone who came earlier. False when the gate was shut
    // before a place came free: the caller holds nothing then.
    bool enter();
    void leave();

    // Every waiter, now and later, gets false from enter(). Those already through stay through.
    void shut();

    // Callers waiting right now (tests watch the queue fill).
    unsigned waiting() const;

    FifoGate(const FifoGate&) = delete;
    FifoGate& operator=(const FifoGate&) = delete;

  private:
    mutable std::mutex mutex_;
    std::condition_variable turn_;
    unsigned free_;
    std::uint64_t nextTicket_ = 0; // given to the next arrival
    std::uint64_t nowServing_ = 0; // the oldest ticket not yet through
    unsigned waiting_ = 0;
    bool shut_ = false;
};

} // namespace vxio

#endif
