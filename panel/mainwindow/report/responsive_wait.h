#pragma once
// Runs blocking work (device reads) on a thread of its own while the calling GUI thread keeps serving
// its timers and repaints, so that the dashboard stays live. User input waits until the work is done,
// as it would if the work ran on the GUI thread itself.
#include <functional>

void runWhileResponsive(const std::function<void()>& work);
