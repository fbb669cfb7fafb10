// vxctl log: the panel's logging thread plugged into a session as the panel plugs it in, running until a
// stop signal or the given number of seconds; the stop sequence then has the thread write its closing row.
// The device is read once per logging period, and the first row waits for the first pass.
#include "commands.h"
#include "core/paths.h"
#include "core/settings.h"
#include "database/store/measure_db.h"
#include "device_runs.h"
#include "exit_codes.h"
#include "pass_loop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The folder a device's rows go into: the command line's, whole, else the settings' or the default.
QString folderOf(const DeviceRun& run) {
    if (!run.logFolder.isEmpty())
        return run.logFolder;
    const QString configured = run.settings->db_new_path();
    return configured.isEmpty() ? AppPaths::defaultDatabaseFolder() : configured;
}

// Why the day files cannot go into `folder`, or an empty text. The engine opens paths of a limited
// length only; a path cut to fit would put the rows into another folder.
QString folderProblem(const QString& folder) {
    const QString day = QDir(folder).filePath(CMeasureDb::dayFileName(QDate::currentDate()));
    const qsizetype bytes = QFile::encodeName(day).size();
    if (bytes <= CMeasureDb::longestPathBytes())
        return QString();
    return QStringLiteral("the database folder is too long: the path of its day file \"%1\" takes %2 "
                          "bytes, the database engine opens paths of at most %3")
        .arg(QDir::toNativeSeparators(day))
        .arg(bytes)
        .arg(CMeasureDb::longestPathBytes());
}

// The panel's logging thread for one device, started by its session once the first pass is in.
void plugLogger(DeviceRun& run) {
    // A stop wakes the logging thread at once, which writes its closing row then.
    run.logger = std::make_unique<CDbLogger>(run.session->snapshot(), *run.settings);
    run.logger->folder = folderOf(run);
    run.logger->onMessage = [prefix = run.live->tablePrefix()](const QString& text) {
        Console::message(prefix + text);
    };
    run.logger->onStateChanged = [&failed = run.loggerFailed](LoggerState state) {
        if (state == LoggerState::Failed)
            failed.store(true);
    };
    SessionHooks hooks;
    hooks.startLogging = [&run] {
        // Interrupted by a stop signal, the run still gets its start and stop rows.
        run.session->waitForFirstPass();
        return run.logger->start();
    };
    hooks.stopLogging = [&run] { run.logger->stop(); };
    run.session->setHooks(std::move(hooks));
}

} // namespace

int runLog(const CtlOptions& options, CSettings& settings) {
    using namespace std::chrono;
    const auto period = seconds(std::max(1, settings.db_dwTime.load()));
    const auto runs = makeDeviceRuns(options, settings, period);
    PassLoop loop;
    loop.interval = period;
    int result = kExitOk;
    for (const auto& run : runs) {
        plugLogger(*run);
        const QString folder = folderOf(*run);
        if (const QString problem = folderProblem(folder); !problem.isEmpty()) {
            Console::message(run->live->tablePrefix() + problem);
            result = std::max(result, setupFailure(options.asPart));
            continue;
        }
        // A device's folder lies in the folder given; that one is made too.
        if (!run->live->label().isEmpty())
            QDir().mkpath(QFileInfo(folder).path());
        if (!startAndConnect(*run, options, result))
            continue;
        Console::message(QStringLiteral("%1logging every %2 s into %3")
                             .arg(run->live->tablePrefix())
                             .arg(period.count())
                             .arg(QDir::toNativeSeparators(folder)));
        DeviceRun& r = *run;
        loop.sessions.emplace_back(r.session.get(), [&r] {
            r.live->afterPass(*r.session, QDateTime::currentDateTime());
            return true;
        });
    }
    if (loop.sessions.empty())
        return std::max(result, kExitDevice);
    if (options.runSeconds)
        loop.end = steady_clock::now() +
                   duration_cast<steady_clock::duration>(duration<double>(*options.runSeconds));
    // The logging thread never recovers from a database it cannot use: end with a failure, so that a
    // service manager can restart and retry.
    const auto anyFailed = [&runs] {
        return std::any_of(runs.begin(), runs.end(), [](const auto& r) { return r->loggerFailed.load(); });
    };
    loop.healthy = [&anyFailed] { return !anyFailed(); };
    runPassLoop(loop);
    for (const auto& run : runs) {
        run->session->disconnect();
        if (run->live->brokerRefused())
            result = std::max(result, kExitDevice);
    }
    // Every row the device was read for belongs in the file: one that is not there is a failure.
    for (const auto& run : runs) {
        if (const std::uint64_t lost = run->logger->lostRows()) {
            Console::message(QStringLiteral("%1%2 row(s) could not be written into the database")
                                 .arg(run->live->tablePrefix())
                                 .arg(lost));
            result = std::max(result, kExitDevice);
        }
    }
    if (anyFailed()) {
        for (const auto& run : runs)
            if (run->loggerFailed.load())
                Console::message(run->live->tablePrefix() +
                                 QStringLiteral("logging stopped: the database cannot be used"));
        return std::max(result, kExitDevice);
    }
    return result;
}
