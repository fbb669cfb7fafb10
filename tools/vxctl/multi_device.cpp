/*
 * Starts this program again for each group of devices and supervises the copies until the last has
 * ended. runDevices() takes the groups from workerGroups(), builds each command line with
 * workerArguments() and starts it with spawn(). It then alternates between a short wait and a
 * non-blocking look at the workers still running, and folds their exit codes into one result.
 */
#include "multi_device.h"

#include "console.h"
#include "exit_codes.h"
#include "snapshot_text.h"
#include "stop_signals.h"

#include <QCoreApplication>
#include <algorithm>
#include <csignal>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kReapInterval{200};

struct Worker {
    QString label;
    pid_t pid = -1;
    bool running = false;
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

// A worker killed by a signal has no exit code and counts as kExitDevice.
int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : kExitDevice;
}

} // namespace

std::vector<std::vector<std::size_t>> workerGroups(const CtlOptions& options) {
    std::vector<std::vector<std::size_t>> groups;
    std::map<QString, std::size_t> lines; // serial line -> its group
    for (std::size_t i = 0; i < options.devices.size(); ++i) {
        const DeviceSpec& spec = options.devices[i].spec;
        if (spec.serialDevice) {
            // groups.size() is the index of the group pushed below if the line is new. A TCP
            // device 0 and devices 1 and 2 on one serial line give {0}, {1, 2}.
            const auto [at, added] = lines.emplace(spec.linkKey(), groups.size());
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
    std::vector<Worker> workers;
    int worst = kExitOk;
    for (const std::vector<std::size_t>& group : workerGroups(options)) {
        QStringList labels;
        for (std::size_t index : group)
            labels << options.devices[index].spec.label;
        Worker w{labels.join(u',')};
        w.pid = spawn(workerArguments(arguments, options, group));
        w.running = w.pid > 0;
        if (!w.running) {
            Console::message(QStringLiteral("%1: cannot start its worker process").arg(w.label));
            worst = kExitDevice;
        }
        workers.push_back(w);
    }
    bool stopping = false;
    const auto anyRunning = [&] {
        return std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.running; });
    };
    while (anyRunning()) {
        if (stopping) {
            // A received stop ends every later signal wait at once: wait for the workers another way.
            std::this_thread::sleep_for(kReapInterval);
        } else if (StopSignals::waitUntil(std::chrono::steady_clock::now() + kReapInterval)) {
            stopping = true;
            // Only workers not yet reaped get the signal: the system may have given a reaped pid
            // to another process.
            for (const Worker& w : workers)
                if (w.running)
                    kill(w.pid, SIGTERM);
        }
        for (Worker& w : workers) {
            int status = 0;
            // WNOHANG makes waitpid return 0 for a worker still running, so one slow worker does
            // not delay the others.
            if (!w.running || waitpid(w.pid, &status, WNOHANG) != w.pid)
                continue;
            w.running = false;
            const int code = exitCodeOf(status);
            worst = std::max(worst, code);
            // After a stop the code still counts in worst but is not reported.
            if (code != kExitOk && !stopping)
                Console::message(QStringLiteral("%1: ended with exit code %2").arg(w.label).arg(code));
        }
    }
    return worst;
}
