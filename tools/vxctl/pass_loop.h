#pragma once
// The main thread of watch and log: it sleeps until the paced session's next pass is due, waits for
// that pass to end and hands it on (print, publish), until a stop signal, the end of the run or the
// handler says enough. It wakes at least once a second so that `healthy` can end the run.
#include "console_session.h"

#include <chrono>
#include <functional>

struct PassLoop {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds interval{1000};
    Clock::time_point end = Clock::time_point::max();
    std::function<bool()> onPass;                        // false: no more passes wanted
    std::function<bool()> healthy = [] { return true; }; // false: end the run now
};

// Returns once the loop has ended; the session is still connected then.
void runPassLoop(ConsoleSession& session, const PassLoop& loop);
