#include "pass_loop.h"

#include "stop_signals.h"

#include <algorithm>

namespace {
constexpr std::chrono::seconds kHealthCheck{1};
constexpr std::chrono::milliseconds kPassPoll{5};
} // namespace

void runPassLoop(const PassLoop& loop) {
    using Clock = PassLoop::Clock;
    struct Track {
        std::uint64_t pass = 1;
        Clock::time_point due;
        bool done = false;
    };
    std::vector<Track> tracks(loop.sessions.size(), Track{1, Clock::now(), false});
    for (;;) {
        const auto now = Clock::now();
        if (!loop.healthy() || now >= loop.end)
            return;
        auto wake = now + kHealthCheck;
        bool anyLeft = false;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            Track& t = tracks[i];
            if (t.done)
                continue;
            if (now >= t.due) {
                // The pass began about when it was due; short polls only until it has ended.
                if (loop.sessions[i].first->passesDone() < t.pass) {
                    wake = std::min(wake, now + kPassPoll);
                    anyLeft = true;
                    continue;
                }
                t.done = !loop.sessions[i].second();
                ++t.pass;
                // A late pass (a slow line, a suspended machine) moves the cadence instead of a burst.
                t.due = std::max(t.due + loop.interval, now);
            }
            if (!t.done) {
                wake = std::min(wake, t.due);
                anyLeft = true;
            }
        }
        if (!anyLeft)
            return;
        if (StopSignals::waitUntil(std::min(wake, loop.end)))
            return;
    }
}
