// vxctl watch: connect as the panel does, read the whole poll table once per interval and print each pass.
#include "commands.h"
#include "console_session.h"
#include "db_row.h"
#include "exit_codes.h"
#include "live_output.h"
#include "pass_loop.h"
#include "snapshot_text.h"

#include <algorithm>

int runWatch(const CtlOptions& options, CSettings& settings) {
    using namespace std::chrono;
    const auto interval =
        std::max(duration_cast<milliseconds>(duration<double>(options.intervalSeconds)), milliseconds(1));
    LiveOutput live(options);
    if (!live.start())
        return kExitDevice;
    ConsoleSession session(settings, options.verbose, options.yes, interval);
    if (!session.connect())
        return kExitDevice;
    // A worker of a multi-device run leaves the header to the process that started it.
    if (options.csv && !options.asPart)
        Console::out(live.csvPrefix().isEmpty() ? SnapshotText::csvHeader()
                                                : QStringLiteral("device,") + SnapshotText::csvHeader());

    long printed = 0;
    PassLoop loop;
    loop.interval = interval;
    loop.onPass = [&] {
        const QDateTime now = QDateTime::currentDateTime();
        const auto row = DbRow::build(session.snapshot(), session.firmware(), now, QString());
        Console::out(options.csv
                         ? live.csvPrefix() + SnapshotText::csvLine(now, row)
                         : live.tablePrefix() + SnapshotText::table(now, row, session.snapshot()) + u'\n');
        live.afterPass(session, now);
        return !options.count || ++printed < *options.count;
    };
    runPassLoop(session, loop);
    session.disconnect();
    return kExitOk;
}
