#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop a long-running command cleanly (watch, log).
//
// The signals are blocked before any worker thread exists, so every thread inherits the block and none
// of them is ever killed by one; the main thread collects them with a timed wait. Commands that need
// no closing step leave the signals at their default action, so Ctrl-C ends them at once.
#include <chrono>

namespace StopSignals {

// Call in the main thread before any other thread is started.
void block();
// Back to the default action for this thread and the threads it starts afterwards.
void unblock();

// Waits until a stop signal arrives or the deadline passes. True once a stop signal has arrived (also
// for every later call).
bool waitUntil(std::chrono::steady_clock::time_point deadline);
bool received();

} // namespace StopSignals
