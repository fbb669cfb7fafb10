// vxctl log: the panel's logging thread plugged into a session as the panel plugs it in, running until a
// stop signal or the given number of seconds; the stop sequence then has the thread write its closing row.
#include "commands.h"
#include "console_session.h"
#include "exit_codes.h"
#include "logger.h"
#include "paths.h"
#include "settings.h"
#include "stop_signals.h"

#include <QDir>
#include <memory>

int runLog(const CtlOptions& options, CSettings& settings) {
    std::atomic<bool> failed{false};
    // Made before the session and gone after it: the session's stop sequence stops the logger.
    std::unique_ptr<CDbLogger> logger;
    ConsoleSession session(settings, options.verbose, options.yes);
    logger = std::make_unique<CDbLogger>(session.snapshot(), settings);
    logger->onMessage = [](const QString& text) { Console::message(text); };
    logger->onStateChanged = [&failed](LoggerState state) {
        if (state == LoggerState::Failed)
            failed.store(true);
    };
    SessionHooks hooks;
    hooks.startLogging = [&logger] { return logger->start(); };
    hooks.stopLogging = [&logger] { logger->stop(); };
    session.setHooks(std::move(hooks));

    const QString folder =
        settings.db_new_path().isEmpty() ? AppPaths::defaultDatabaseFolder() : settings.db_new_path();
    if (!session.connect())
        return kExitDevice;
    Console::message(QStringLiteral("logging every %1 s into %2")
                         .arg(settings.db_dwTime.load())
                         .arg(QDir::toNativeSeparators(folder)));

    using namespace std::chrono;
    const auto end = options.runSeconds
                         ? steady_clock::now() +
                               duration_cast<steady_clock::duration>(duration<double>(*options.runSeconds))
                         : steady_clock::time_point::max();
    // The logging thread never recovers from a database it cannot use: end with a failure, so that a
    // service manager can restart and retry.
    while (!failed.load() && steady_clock::now() < end) {
        if (StopSignals::waitUntil(std::min(end, steady_clock::now() + milliseconds(100))))
            break;
    }
    session.disconnect();
    if (failed.load()) {
        Console::message(QStringLiteral("logging stopped: the database cannot be used"));
        return kExitDevice;
    }
    return kExitOk;
}
