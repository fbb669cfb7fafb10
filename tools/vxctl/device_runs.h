#pragma once
// The devices one watch or log process runs: the one of the link options, or those of --device (more
// than one only in a worker for several units on one serial line, which then share the line).
#include "console_session.h"
#include "database/store/logger.h"
#include "live_output.h"
#include "options.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "core/settings.h"

struct DeviceRun {
    std::unique_ptr<CSettings> ownSettings; // a --device's settings
    CSettings* settings = nullptr;
    std::unique_ptr<LiveOutput> live;
    QString logFolder; // log: the command line's database folder, whole (commandLineLogFolder)
    // log: made before the session and gone after it, since the session's stop sequence stops it
    std::atomic<bool> loggerFailed{false};
    std::unique_ptr<CDbLogger> logger;
    std::unique_ptr<ConsoleSession> session;
    long printed = 0;                                                                     // watch
    std::chrono::steady_clock::time_point statsLineAt = std::chrono::steady_clock::now(); // watch --stats
};

// Settings, output and a session paced at `passInterval` for each device; `base` serves without --device.
std::vector<std::unique_ptr<DeviceRun>> makeDeviceRuns(const CtlOptions& options, CSettings& base,
                                                       std::chrono::milliseconds passInterval);

// Starts the run's output and connects its device; false when either failed, with `result` raised to
// the exit code that says which. A device that cannot be reached leaves the others on its line running.
bool startAndConnect(DeviceRun& run, const CtlOptions& options, int& result);
