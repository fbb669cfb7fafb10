/*
 * Orders waiters by ticket: a caller passes only when its number equals nowServing_ and a place is
 * free. All state changes under mutex_. A ticket from lineUp() must be followed by enter(ticket),
 * since an unused one stops everyone behind it.
 */
#include "fifo_gate.h"

namespace vxio {

FifoGate::Ticket FifoGate::lineUp() {
    std::lock_guard lock(mutex_);
    ++waiting_;
    return nextTicket_++;
}

bool FifoGate::enter(Ticket ticket) {
    return pass(std::unique_lock(mutex_), ticket, {});
}

bool FifoGate::enter(const std::function<void()>& onPassing) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    const Ticket ticket = nextTicket_++;
    return pass(std::move(lock), ticket, onPassing);
}

bool FifoGate::pass(std::unique_lock<std::mutex> lock, Ticket ticket,
                    const std::function<void()>& onPassing) {
    turn_.wait(lock, [&] { return shut_ || (ticket == nowServing_ && free_ > 0); });
    --waiting_;
    if (shut_)
        return false;
    --free_;
    ++nowServing_;
    if (onPassing)
        onPassing();
    // With more than one place the next in line may pass at once as well.
    if (free_ > 0 && nowServing_ != nextTicket_)
        turn_.notify_all();
    return true;
}

void FifoGate::leave() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    // Wakes all waiters because only the holder of nowServing_ can pass, and notify_one might pick
    // another.
    turn_.notify_all();
}

void FifoGate::shut() {
    {
        std::lock_guard lock(mutex_);
        shut_ = true;
    }
    turn_.notify_all();
}

unsigned FifoGate::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

} // namespace vxio
