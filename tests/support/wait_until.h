// The one wait of the tests: poll a condition until it holds, within a generous limit.
#pragma once

#include <chrono>
#include <functional>

namespace vxtest {

// Polls `condition` until it holds (true) or `timeout` passes (false), sleeping `step` between polls.
// On the thread of a running QCoreApplication it first handles the events due on that thread each
// round (timers, paints, window activation, queued signals), so a widget's state can come true while
// the test waits; elsewhere it only polls. The limit is only a bound for a test that fails: a test waits
// for the state it asserts, never for a time.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20),
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

} // namespace vxtest
