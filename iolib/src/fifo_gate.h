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
#include <functional>
#include <mutex>

namespace vxio {

class FifoGate {
  public:
    using Ticket = std::uint64_t;

    explicit FifoGate(unsigned places) : free_(places) {}

    // Waits without limit for a place, behind everyone who came earlier. False when the gate was shut
    // before a place came free: the caller holds nothing then. onPassing runs as the caller gets its
    // place, before the next waiter can get one, so that callers going on to queue somewhere else stand
    // there in the order they came here.
    bool enter(const std::function<void()>& onPassing = {});
    void leave();

    // Takes a place in the line without waiting; enter(ticket) then waits for its turn. For queueing
    // here from within another gate's onPassing.
    Ticket lineUp();
    bool enter(Ticket ticket);

    // Every waiter, now and later, gets false from enter(). Those already through stay through.
    void shut();

    // Callers waiting right now (tests watch the queue fill).
    unsigned waiting() const;

    FifoGate(const FifoGate&) = delete;
    FifoGate& operator=(const FifoGate&) = delete;

  private:
    bool pass(std::unique_lock<std::mutex> lock, Ticket ticket, const std::function<void()>& onPassing);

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
