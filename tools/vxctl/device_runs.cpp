/*
 * Builds the settings, output and session of each device to run, then starts them one at a time.
 * Without --device there is one run on the caller's settings; otherwise each run owns settings
 * made from the link options and its address. Nothing is opened until a run is started, so all the
 * runs exist before the first connect.
 */
#include "device_runs.h"

#include "core/settings.h"
#include "exit_codes.h"
#include "link_settings.h"

std::vector<std::unique_ptr<DeviceRun>> makeDeviceRuns(const CtlOptions& options, CSettings& base,
                                                       std::chrono::milliseconds passInterval) {
    std::vector<std::unique_ptr<DeviceRun>> runs;
    const auto add = [&](CSettings& settings, const DeviceAddress* device) {
        auto run = std::make_unique<DeviceRun>();
        run->settings = &settings;
        run->live = std::make_unique<LiveOutput>(options, device);
        run->logFolder = commandLineLogFolder(options, device);
        run->session = std::make_unique<ConsoleSession>(settings, options.verbose, options.yes, passInterval);
        run->session->setMessagePrefix(run->live->tablePrefix());
        run->session->setBlockReads(options.blockReads);
        // Units sharing one line: the first connect opens it, the last disconnect closes it.
        run->session->setLinkShared(options.devices.size() > 1);
        return run;
    };
    if (options.devices.empty()) {
        runs.push_back(add(base, nullptr));
        return runs;
    }
    for (const DeviceOption& device : options.devices) {
        auto settings = std::make_unique<CSettings>();
        applyLinkOptions(options, *settings, &device.address);
        // The session keeps a reference to these settings. Moving the pointer into the run leaves
        // the object where it is, and as `ownSettings` is declared before `session` it is
        // destroyed after it.
        auto run = add(*settings, &device.address);
        run->ownSettings = std::move(settings);
        runs.push_back(std::move(run));
    }
    return runs;
}

bool startAndConnect(DeviceRun& run, const CtlOptions& options, int& result) {
    // The output starts first, so a setup that cannot work is found before the device is
    // contacted.
    if (!run.live->start()) {
        result = std::max(result, setupFailure(options.asPart));
        return false;
    }
    const bool connected = run.session->connect();
    // Told of both outcomes, so the output also learns of a device that did not answer.
    run.live->deviceConnected(connected);
    if (!connected)
        result = std::max(result, kExitDevice);
    return connected;
}
