// vxctl watch: connect as the panel does, read the whole poll table once per interval and print each pass.
#include "commands.h"
#include "device_runs.h"
#include "exit_codes.h"
#include "link_report_text.h"
#include "live_row.h"
#include "pass_loop.h"
#include "snapshot_text.h"

#include <algorithm>

namespace {

constexpr std::chrono::minutes kStatsLineInterval{1};

void printStatsLine(const DeviceRun& run) {
    // Goes to standard error, so the statistics never mix with the table or CSV rows on standard
    // output.
    Console::message(run.live->tablePrefix() + LinkReportText::line(run.session->linkStats().report()));
}

} // namespace

// Each device that connects adds one entry to the loop: its session and a function that prints one
// pass. The exit code only ever rises, through std::max, so a later success cannot hide an earlier
// failure.
int runWatch(const CtlOptions& options, CSettings& settings) {
    using namespace std::chrono;
    // The cast to whole milliseconds cuts 0.0004 s down to 0, and a zero interval would make the
    // session read continuously, so 1 ms is the least.
    const auto interval =
        std::max(duration_cast<milliseconds>(duration<double>(options.intervalSeconds)), milliseconds(1));
    const auto runs = makeDeviceRuns(options, settings, interval);
    PassLoop loop;
    loop.interval = interval;
    int result = kExitOk;
    for (const auto& run : runs) {
        if (!startAndConnect(*run, options, result))
            continue;
        // The function below keeps this reference; the run lives on the heap and is owned by
        // `runs`, which outlasts the loop.
        DeviceRun& r = *run;
        loop.sessions.emplace_back(r.session.get(), [&options, &r] {
            const QDateTime now = QDateTime::currentDateTime();
            const CSnapshot& snapshot = r.session->snapshot();
            const auto row = LiveRow::build(snapshot, now);
            const QString link = LiveRow::link(snapshot);
            Console::out(options.csv
                             ? r.live->csvPrefix() + SnapshotText::csvLine(now, link, row)
                             : r.live->tablePrefix() + SnapshotText::table(now, link, row, snapshot) + u'\n');
            r.live->afterPass(*r.session, now);
            // Checked only after a pass, so with an interval above a minute the line comes once
            // per pass. The steady clock keeps a change of the system time out of it.
            if (options.stats && steady_clock::now() - r.statsLineAt >= kStatsLineInterval) {
                printStatsLine(r);
                r.statsLineAt = steady_clock::now();
            }
            // Without a count this is true on every pass. With a count of 3, the third pass raises
            // `printed` to 3 and 3 < 3 gives false.
            return !options.count || ++r.printed < *options.count;
        });
    }
    if (loop.sessions.empty()) {
        // Why the connect failed shows in the identification's requests.
        if (options.stats)
            for (const auto& run : runs)
                printStatsLine(*run);
        return std::max(result, kExitDevice);
    }
    // A worker of a multi-device run leaves the header to the process that started it.
    if (options.csv && !options.asPart)
        Console::out(options.devices.empty() ? SnapshotText::csvHeader()
                                             : QStringLiteral("device,") + SnapshotText::csvHeader());
    runPassLoop(loop);
    for (const auto& run : runs) {
        run->session->disconnect();
        if (options.stats)
            printStatsLine(*run);
        if (run->live->brokerRefused())
            result = std::max(result, kExitDevice);
    }
    return result;
}
