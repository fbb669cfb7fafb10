#pragma once
// The main thread of watch and log: it sleeps until a paced session's next pass is due, waits for that
// pass to end and hands it on (print, publish), for every session of the process, until a stop signal,
// the end of the run, or every handler says enough. It wakes at least once a second so that `healthy`
// can end the run.
#include "console_session.h"

#include <chrono>
#include <functional>
#include <vector>

struct PassLoop {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds interval{1000};
    Clock::time_point end = Clock::time_point::max();
    // One per session: after each of its passes; false when no more of its passes are wanted.
    std::vector<std::pair<ConsoleSession*, std::function<bool()>>> sessions;
    std::function<bool()> healthy = [] { return true; }; // false: end the run now
};

// Returns once the loop has ended; the sessions are still connected then.
void runPassLoop(const PassLoop& loop);
