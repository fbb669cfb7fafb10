#include "multi_device.h"

#include "console.h"
#include "exit_codes.h"
#include "snapshot_text.h"
#include "stop_signals.h"
#include "supervisor_backoff.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kReapInterval{200};
using Clock = std::chrono::steady_clock;

struct Worker {
    QString label;
    QStringList arguments;
    pid_t pid = -1;
    bool running = false;
    Clock::time_point started;
    std::optional<Clock::time_point> restartAt;
    RestartBackoff backoff;
    int lastCode = kExitOk; // of its latest end, as the run reports it
};

pid_t spawn(const QStringList& arguments) {
    std::vector<QByteArray> storage{QCoreApplication::applicationFilePath().toLocal8Bit()};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Read before the fork: if the parent dies before the child's prctl takes effect, no signal
    // comes, but getppid() then differs and the child exits.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(kExitDevice);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the parent has a valid pid by then and learns of it as an
        // exit code.
        _exit(kExitDevice);
    }
    return pid;
}

// How a worker ended, in words.
QString endText(int status) {
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return name ? QStringLiteral("killed by signal SIG%1").arg(QLatin1String(name))
                    : QStringLiteral("killed by signal %1").arg(WTERMSIG(status));
    }
    return QStringLiteral("ended with exit code %1").arg(WEXITSTATUS(status));
}

// A worker's end as the run's exit code; a signal counts as a failed device.
int exitCodeOf(int status) {
    if (!WIFEXITED(status))
        return kExitDevice;
    return WEXITSTATUS(status) == kExitWorkerSetup ? kExitFile : WEXITSTATUS(status);
}

// An end that another start may mend: a device or link that failed, or a worker killed. A finished run
// (exit 0), a command line or setup that cannot work, are not mended by starting again.
bool worthRestarting(int status) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == kExitDevice);
}

// A run with an end of its own (watch --count, log --seconds) reports an ended worker and goes on
// without it; a service run starts it again.
bool runsUntilStopped(const CtlOptions& options) {
    return !(options.command == Command::Watch && options.count) &&
           !(options.command == Command::Log && options.runSeconds);
}

void start(Worker& w) {
    w.pid = spawn(w.arguments);
    w.running = w.pid > 0;
    w.started = Clock::now();
    w.restartAt.reset();
}

} // namespace

std::vector<std::vector<std::size_t>> workerGroups(const CtlOptions& options) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<QString, std::size_t> lines; // serial line -> its group
    for (std::size_t i = 0; i < options.devices.size(); ++i) {
        const DeviceAddress& device = options.devices[i].address;
        if (device.serialDevice) {
            const auto [at, added] = lines.emplace(device.linkKey(), groups.size());
            if (!added) {
                groups[at->second].push_back(i);
                continue;
            }
        }
        groups.push_back({i});
    }
    return groups;
}

QStringList workerArguments(const QStringList& arguments, const CtlOptions& options,
                            const std::vector<std::size_t>& devices) {
    QStringList out;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!optionsEnded && a == QLatin1String("--device")) {
            ++i; // and its value
            continue;
        }
        if (!optionsEnded && a.startsWith(QLatin1String("--device=")))
            continue;
        // From here on the words are positional and are copied even when they look like --device.
        if (a == QLatin1String("--"))
            optionsEnded = true;
        out << a;
    }
    QStringList ours;
    for (std::size_t index : devices)
        ours << QStringLiteral("--device") << options.devices[index].text;
    ours << QStringLiteral("--as-part");
    // Before a "--", so that they are still read as options.
    const qsizetype end = out.indexOf(QStringLiteral("--"));
    // With "--" at index 3 the words go in at 3, 4, 5 and so on, which keeps their order and
    // pushes the "--" along.
    for (qsizetype k = 0; k < ours.size(); ++k)
        out.insert(end < 0 ? out.size() : end + k, ours[k]);
    return out;
}

int runDevices(const CtlOptions& options, const QStringList& arguments) {
    if (options.command == Command::Watch && options.csv)
        Console::out(QStringLiteral("device,") + SnapshotText::csvHeader());
    const bool restarts = runsUntilStopped(options);
    std::vector<Worker> workers;
    for (const std::vector<std::size_t>& group : workerGroups(options)) {
        QStringList labels;
        for (std::size_t index : group)
            labels << options.devices[index].address.label;
        Worker w;
        w.label = labels.join(u',');
        w.arguments = workerArguments(arguments, options, group);
        workers.push_back(std::move(w));
    }
    // After a failed start or an end: starts again after the back-off, or stays ended.
    const auto ended = [&](Worker& w, const QString& how, bool mendable, int code) {
        w.running = false;
        w.lastCode = code;
        if (!mendable || !restarts) {
            const QString never =
                restarts ? QStringLiteral("; not started again: its setup cannot work as given") : QString();
            Console::message(QStringLiteral("%1: %2%3").arg(w.label, how, never));
            return;
        }
        const auto wait = w.backoff.afterEnd(Clock::now() - w.started);
        w.restartAt = Clock::now() + wait;
        Console::message(
            QStringLiteral("%1: %2; starting it again in %3 s").arg(w.label, how).arg(wait.count()));
    };
    const auto launch = [&](Worker& w, bool again) {
        start(w);
        if (!w.running)
            ended(w, QStringLiteral("cannot start its worker process"), true, kExitDevice);
        else if (again)
            Console::message(QStringLiteral("%1: started again").arg(w.label));
    };
    for (Worker& w : workers)
        launch(w, false);

    bool stopping = false;
    for (;;) {
        const bool anyRunning =
            std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.running; });
        auto wake = Clock::now() + kReapInterval;
        bool anyWaiting = false;
        for (const Worker& w : workers)
            if (w.restartAt) {
                anyWaiting = true;
                wake = std::min(wake, *w.restartAt);
            }
        if (!anyRunning && (stopping || !anyWaiting))
            break;
        if (stopping) {
            // A received stop ends every later signal wait at once: wait for the workers another way.
            std::this_thread::sleep_for(kReapInterval);
        } else if (StopSignals::waitUntil(wake)) {
            stopping = true;
            for (Worker& w : workers) {
                w.restartAt.reset();
                if (w.running)
                    kill(w.pid, SIGTERM);
            }
        }
        for (Worker& w : workers) {
            int status = 0;
            if (!w.running || waitpid(w.pid, &status, WNOHANG) != w.pid)
                continue;
            if (stopping) {
                w.running = false;
                w.lastCode = exitCodeOf(status);
            } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) {
                w.running = false;
                w.lastCode = kExitOk;
            } else {
                ended(w, endText(status), worthRestarting(status), exitCodeOf(status));
            }
        }
        if (stopping)
            continue;
        for (Worker& w : workers)
            if (w.restartAt && Clock::now() >= *w.restartAt)
                launch(w, true);
    }
    int worst = kExitOk;
    for (const Worker& w : workers)
        worst = std::max(worst, w.lastCode);
    return worst;
}
