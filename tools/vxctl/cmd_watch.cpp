// vxctl watch: connect as the panel does and print the snapshot at a fixed cadence.
#include "commands.h"
#include "console_session.h"
#include "db_row.h"
#include "exit_codes.h"
#include "snapshot_text.h"
#include "stop_signals.h"

#include <algorithm>

int runWatch(const CtlOptions& options, CSettings& settings) {
    ConsoleSession session(settings, options.verbose, options.yes);
    if (!session.connect())
        return kExitDevice;
    if (!session.waitForFirstPass())
        return kExitOk;

    using namespace std::chrono;
    const auto interval = duration_cast<steady_clock::duration>(duration<double>(options.intervalSeconds));
    if (options.csv)
        Console::out(SnapshotText::csvHeader());
    auto next = steady_clock::now();
    for (long printed = 0; !options.count || printed < *options.count; ++printed) {
        if (printed > 0 && StopSignals::waitUntil(next))
            break;
        const QDateTime now = QDateTime::currentDateTime();
        const auto row = DbRow::build(session.snapshot(), session.firmware(), now, QString());
        Console::out(options.csv ? SnapshotText::csvLine(now, row)
                                 : SnapshotText::table(now, row, session.snapshot()) + u'\n');
        // A late row (a suspended machine) moves the cadence instead of printing a burst to catch up.
        next = std::max(next + interval, steady_clock::now());
    }
    session.disconnect();
    return kExitOk;
}
