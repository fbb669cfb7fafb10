/*
 * Polls the flag about once a millisecond, with a deadline on the steady clock so that changes of
 * the system time do not matter.
 */
#include "session/worker_handshake.h"

#include <thread>

bool waitUntilAlive(const std::atomic<std::uint32_t>& alive, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // The flag is read before the clock, so even a zero limit checks it once.
    while (alive.load() != 1) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
