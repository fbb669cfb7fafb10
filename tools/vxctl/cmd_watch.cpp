// vxctl watch: connect as the panel does, read the whole poll table once per interval and print each pass.
#include "commands.h"
#include "db_row.h"
#include "device_runs.h"
#include "exit_codes.h"
#include "pass_loop.h"
#include "snapshot_text.h"

#include <algorithm>

int runWatch(const CtlOptions& options, CSettings& settings) {
    using namespace std::chrono;
    const auto interval =
        std::max(duration_cast<milliseconds>(duration<double>(options.intervalSeconds)), milliseconds(1));
    const auto runs = makeDeviceRuns(options, settings, interval);
    PassLoop loop;
    loop.interval = interval;
    int result = kExitOk;
    for (const auto& run : runs) {
        // A device that cannot be reached leaves the others on its line running.
        if (!run->live->start() || !run->session->connect()) {
            result = kExitDevice;
            continue;
        }
        DeviceRun& r = *run;
        loop.sessions.emplace_back(r.session.get(), [&options, &r] {
            const QDateTime now = QDateTime::currentDateTime();
            const auto row = DbRow::build(r.session->snapshot(), r.session->firmware(), now, QString());
            Console::out(options.csv ? r.live->csvPrefix() + SnapshotText::csvLine(now, row)
                                     : r.live->tablePrefix() +
                                           SnapshotText::table(now, row, r.session->snapshot()) + u'\n');
            r.live->afterPass(*r.session, now);
            return !options.count || ++r.printed < *options.count;
        });
    }
    if (loop.sessions.empty())
        return kExitDevice;
    // A worker of a multi-device run leaves the header to the process that started it.
    if (options.csv && !options.asPart)
        Console::out(options.devices.empty() ? SnapshotText::csvHeader()
                                             : QStringLiteral("device,") + SnapshotText::csvHeader());
    runPassLoop(loop);
    for (const auto& run : runs)
        run->session->disconnect();
    return result;
}
