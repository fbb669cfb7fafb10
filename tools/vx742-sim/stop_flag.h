// Process-wide request to end: set by a signal, by "quit", or by a fatal link error.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace vxsim {

inline std::atomic<bool> stopRequested{false};

// How often threads blocked on input look at stopRequested (and other requests); short, so that
// "quit" and signals end the process promptly.
constexpr int kLookMs = 50;

// Sleeps for the given time in short steps, returning early (false) once an end is requested or the
// extra condition holds.
template <typename Abort> bool sleepUnless(std::chrono::milliseconds total, Abort abort) {
    const auto deadline = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stopRequested || abort())
            return false;
        const auto left = deadline - std::chrono::steady_clock::now();
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
    return !stopRequested && !abort();
}

} // namespace vxsim
