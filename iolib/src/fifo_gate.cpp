#include "fifo_gate.h"

namespace vxio {

bool FifoGate::enter() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    ++waiting_;
    turn_.wait(lock, [&] { return shut_ || (ticket == nowServing_ && free_ > 0); });
    --waiting_;
    if (shut_)
        return false;
    --free_;
    ++nowServing_;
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
