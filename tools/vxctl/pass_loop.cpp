#include "pass_loop.h"

#include "stop_signals.h"

#include <algorithm>

namespace {
constexpr std::chrono::seconds kHealthCheck{1};
constexpr std::chrono::milliseconds kPassPoll{5};
} // namespace

void runPassLoop(ConsoleSession& session, const PassLoop& loop) {
    using Clock = PassLoop::Clock;
    // Sleeps until `until`, waking for the health check; false when the run is to end.
    const auto sleepUntil = [&](Clock::time_point until) {
        for (;;) {
            const auto now = Clock::now();
            if (!loop.healthy() || now >= loop.end)
                return false;
            if (now >= until)
                return true;
            if (StopSignals::waitUntil(std::min({until, loop.end, now + kHealthCheck})))
                return false;
        }
    };
    auto due = Clock::now();
    for (std::uint64_t pass = 1;; ++pass) {
        if (!sleepUntil(due))
            return;
        // The pass began about when it was due; short polls only until it has ended.
        while (session.passesDone() < pass) {
            if (!sleepUntil(Clock::now() + kPassPoll))
                return;
        }
        if (!loop.onPass())
            return;
        // A late pass (a slow line, a suspended machine) moves the cadence instead of causing a burst.
        due = std::max(due + loop.interval, Clock::now());
    }
}
