/*
 * Collects stop signals by waiting for them, without a handler. Once blocked they stay pending
 * until waitUntil takes one and sets g_received, which is never cleared, so later waits return at
 * once.
 */
#include "stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>

namespace {

std::atomic<bool> g_received{false};

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

namespace StopSignals {

void block() {
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock() {
    const sigset_t set = stopSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool received() {
    return g_received.load();
}

bool waitUntil(std::chrono::steady_clock::time_point deadline) {
    const sigset_t set = stopSet();
    while (!g_received.load()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            break;
        // Split into whole seconds and the remainder, as timespec requires: 1.5 s gives 1 and
        // 500000000.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (sigtimedwait(&set, nullptr, &wait) >= 0)
            g_received.store(true);
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
    return g_received.load();
}

} // namespace StopSignals
