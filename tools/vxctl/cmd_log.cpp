// vxctl log: the panel's logging thread plugged into a session as the panel plugs it in, running until a
// stop signal or the given number of seconds; the stop sequence then has the thread write its closing row.
// The device is read once per logging period, and the first row waits for the first pass.
#include "commands.h"
#include "console_session.h"
#include "exit_codes.h"
#include "live_output.h"
#include "logger.h"
#include "pass_loop.h"
#include "paths.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>

int runLog(const CtlOptions& options, CSettings& settings) {
    LiveOutput live(options);
    if (!live.start())
        return kExitDevice;
    std::atomic<bool> failed{false};
    std::atomic<bool> stopping{false};
    // Made before the session and gone after it: the session's stop sequence stops the logger.
    std::unique_ptr<CDbLogger> logger;
    const auto period = std::chrono::seconds(std::max(1, settings.db_dwTime.load()));
    ConsoleSession session(settings, options.verbose, options.yes, period);
    // The logging thread waits out the current period before its closing row; a stop of vxctl is not to
    // wait up to a period, so once the stop sequence stops the logger its clock reports the period over.
    LoggerClock clock = LoggerClock::system();
    clock.tickMs = [tick = clock.tickMs, &stopping] {
        return stopping.load() ? std::numeric_limits<std::int64_t>::max() / 2 : tick();
    };
    logger = std::make_unique<CDbLogger>(session.snapshot(), settings, std::move(clock));
    logger->onMessage = [](const QString& text) { Console::message(text); };
    logger->onStateChanged = [&failed](LoggerState state) {
        if (state == LoggerState::Failed)
            failed.store(true);
    };
    SessionHooks hooks;
    hooks.startLogging = [&logger, &session] {
        // Interrupted by a stop signal, the run still gets its start and stop rows.
        session.waitForFirstPass();
        return logger->start();
    };
    hooks.stopLogging = [&logger, &stopping] {
        stopping.store(true);
        logger->stop();
    };
    session.setHooks(std::move(hooks));

    const QString folder =
        settings.db_new_path().isEmpty() ? AppPaths::defaultDatabaseFolder() : settings.db_new_path();
    // A device's folder lies in the folder given; that one is made too.
    if (!live.label().isEmpty())
        QDir().mkpath(QFileInfo(folder).path());
    if (!session.connect())
        return kExitDevice;
    Console::message(QStringLiteral("%1logging every %2 s into %3")
                         .arg(live.tablePrefix())
                         .arg(settings.db_dwTime.load())
                         .arg(QDir::toNativeSeparators(folder)));

    using namespace std::chrono;
    PassLoop loop;
    loop.interval = period;
    if (options.runSeconds)
        loop.end = steady_clock::now() +
                   duration_cast<steady_clock::duration>(duration<double>(*options.runSeconds));
    loop.onPass = [&] {
        live.afterPass(session, QDateTime::currentDateTime());
        return true;
    };
    // The logging thread never recovers from a database it cannot use: end with a failure, so that a
    // service manager can restart and retry.
    loop.healthy = [&failed] { return !failed.load(); };
    runPassLoop(session, loop);
    session.disconnect();
    if (failed.load()) {
        Console::message(QStringLiteral("logging stopped: the database cannot be used"));
        return kExitDevice;
    }
    return kExitOk;
}
