// Soak: the panel's session, refresh and logging run offscreen against the simulator for a while, with
// the simulator's faults switched at random and the connection dropped and made again, and the program
// is checked as it goes. Prints its figures and one closing line; exits 1 when a check failed.
//
//   vx_soak [--seconds N] [--link tcp|rtu|ascii|serial|all] [--fault NAME] [--seed N] [--lost-connect N]
//           [--no-timing-limits]
//
// --seconds is the whole run (default 180), split evenly over the links. --fault injects only the named
// fault (silent, late-past-timeout, late-within-timeout, checksum, wrong-unit, exception, stale, drop,
// unplug) instead of one at random each time. --no-timing-limits reports the alarm delays and the gaps
// between logged rows without failing on them (for runs on a machine that may be busy with other work).
// VXIO_SERIAL_DRAIN=off in the environment shows what late serial answers do when the library does not
// wait for the line to fall silent: the run must then fail.
#include "core/language.h"
#include "logged_rows.h"
#include "soak_driver.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Link = vxtest::SimOptions::Link;

// What the command line sets, with the defaults for options left out. parse() fills it once and
// main only reads it.
struct Options {
    int seconds = 180;
    // Run one after another in this order. The default is already the full set, so parse() has
    // nothing to assign for "all". The list must not be empty, because main divides the run's
    // length by its size.
    std::vector<Link> links{Link::Tcp, Link::SerialRtu, Link::SerialAscii};
    unsigned seed = 0;
    // Tells an explicit --seed 0 from no seed at all, for which main draws a random one.
    bool seedGiven = false;
    int lostConnect = 2;
    bool timingLimits = true;
    std::optional<Fault> onlyFault;
};

// Exit status 2 keeps a wrong command line apart from a failed check (1) and a hang (3).
[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--seconds N] [--link tcp|rtu|ascii|serial|all] [--fault NAME] [--seed N] "
                 "[--lost-connect N] [--no-timing-limits]\n",
                 program);
    std::exit(2);
}

// Runs before QApplication exists, so it sees the arguments as typed. Anything it does not know,
// Qt's own options included, ends in usage().
Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the option's value and moves the loop's index onto it, so that the loop's own ++i
        // then steps to the next option. An option that needs a value but stands last ends in
        // usage().
        const auto next = [&] {
            if (i + 1 >= argc)
                usage(argv[0]);
            return std::string(argv[++i]);
        };
        // atoi gives 0 for text that is no number, so the lower bound turns "--seconds abc" into a
        // 5 s run.
        if (a == "--seconds")
            o.seconds = std::max(5, std::atoi(next().c_str()));
        else if (a == "--seed") {
            o.seed = unsigned(std::strtoul(next().c_str(), nullptr, 10));
            o.seedGiven = true;
        } else if (a == "--lost-connect")
            o.lostConnect = std::clamp(std::atoi(next().c_str()), 0, 10);
        else if (a == "--no-timing-limits")
            o.timingLimits = false;
        else if (a == "--link") {
            const std::string l = next();
            if (l == "tcp")
                o.links = {Link::Tcp};
            else if (l == "rtu")
                o.links = {Link::SerialRtu};
            else if (l == "ascii")
                o.links = {Link::SerialAscii};
            else if (l == "serial")
                o.links = {Link::SerialRtu, Link::SerialAscii};
            else if (l != "all")
                usage(argv[0]);
        } else if (a == "--fault") {
            const std::string name = next();
            // Tries each enumerator by its number, so kFaultKinds, the order of Fault and the
            // names array in faultName() must be kept in step when a fault is added.
            for (int f = 0; f < kFaultKinds; ++f)
                if (name == faultName(Fault(f)))
                    o.onlyFault = Fault(f);
            if (!o.onlyFault)
                usage(argv[0]);
        } else
            usage(argv[0]);
    }
    return o;
}

// Ends the process when the GUI thread stops making progress: a hang is a failure, not a stuck run.
class Watchdog {
  public:
    // The thread starts inside the initialiser list. It sleeps before its first look, which leaves
    // the constructor's body time to call beat(); the initial 0 would read as silence since the
    // clock's epoch.
    Watchdog(std::chrono::seconds quietLimit, std::chrono::seconds totalLimit)
        : m_thread([this, quietLimit, totalLimit] {
              const auto start = Clock::now();
              while (!m_stop.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  const auto quiet = Clock::now() - Clock::time_point(Clock::duration(m_beat.load()));
                  // The quiet limit catches a GUI thread that is stuck; the total limit catches a
                  // run whose event loop still turns but which does not come to its end.
                  if (quiet > quietLimit || Clock::now() - start > totalLimit) {
                      std::fprintf(stderr, "soak: FAIL hang: the program stopped responding\n");
                      std::fflush(stderr);
                      // _Exit runs no destructors or exit handlers, which could themselves wait
                      // for the stuck thread. It need not flush streams either, hence the fflush
                      // before it.
                      std::_Exit(3);
                  }
              }
          }) {
        beat();
    }
    ~Watchdog() {
        // The flag must be set before the join, or the join would wait for a loop that does not
        // end. The thread may finish its current sleep first, so this can take about 200 ms.
        m_stop = true;
        m_thread.join();
    }
    // Called on the GUI thread and read by the watchdog's thread. The time is kept as a plain tick
    // count in an atomic and turned back into a time_point there.
    void beat() { m_beat.store(Clock::now().time_since_epoch().count()); }

  private:
    // Both atomics must stay declared above m_thread: members are initialised in this order, and
    // the thread uses them as soon as it starts.
    std::atomic<Clock::rep> m_beat{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

double megabytes(std::uint64_t kb) {
    return double(kb) / 1024.0;
}

// Mean over the samples from "from" up to but not including "to", in kB. An empty range gives 0
// instead of a division by zero.
double meanResident(const std::vector<ProcessStats>& samples, std::size_t from, std::size_t to) {
    if (to <= from)
        return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(samples[i].residentKb);
    return sum / double(to - from);
}

// The offscreen platform says at length what it cannot do with windows; the soak's output is its figures.
void quietPlatform(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug and info messages are dropped whatever they say; warnings and worse get through unless
    // they begin with one of these two texts.
    if (type == QtDebugMsg || type == QtInfoMsg ||
        message.startsWith(QLatin1String("This plugin does not support")) ||
        message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is constructed, which is when Qt picks its platform. A value
    // already in the environment is kept, so the run can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const Options options = parse(argc, argv);
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    CLanguage::set(CLanguage::kEnglish);

    // Printed with the figures, so that --seed can repeat the same random choices; the timing of
    // the threads still differs from run to run.
    const unsigned seed = options.seedGiven ? options.seed : std::random_device{}();
    std::mt19937 random(seed);
    SoakFigures figures;
    // Answers No to every message and keeps the first five texts for the report. A single message
    // fails the run at the end.
    VxMessageHookScope messages([&](const QString& text, const QString&, VxButtons) {
        ++figures.messages;
        if (figures.messageTexts.size() < 5)
            figures.messageTexts.push_back(text.toStdString());
        return VxAnswer::No;
    });
    // One folder for all links, so the rows of the whole soak are judged together. It is deleted
    // with this object, so it has to live until readLoggedRows() is done.
    QTemporaryDir database;
    const auto started = Clock::now();
    {
        // The block ends the watchdog before the figures are worked out. The total limit leaves
        // 300 s on top of the requested time for connects, restores and late endings: 480 s for
        // the default 180.
        Watchdog watchdog(std::chrono::seconds(30), std::chrono::seconds(options.seconds + 300));
        QTimer heartbeat;
        // Fires only while the GUI thread's event loop turns, which is what makes it a sign of
        // progress. Declared after the watchdog, the timer is destroyed first and cannot call into
        // a dead one.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { watchdog.beat(); });
        heartbeat.start(100);
        for (Link link : options.links) {
            SoakOptions run;
            run.link = link;
            // Shares the time evenly: 180 s over three links gives 60000 ms each.
            run.length = std::chrono::milliseconds(options.seconds * 1000 / int(options.links.size()));
            run.lostConnect = options.lostConnect;
            run.databaseFolder = database.path();
            run.onlyFault = options.onlyFault;
            // The temporary driver is destroyed at the end of this statement, so one link's
            // dashboard, logger and simulator are gone before the next link starts. The random
            // sequence and the figures carry on from link to link.
            SoakDriver(run, random, figures).run();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    // Read only after the last driver is gone, when the loggers have been stopped.
    const LoggedRows logged = readLoggedRows(database.path());

    std::vector<std::string> failures;
    // Collects failures instead of stopping at the first, so the closing line names every check
    // that failed.
    const auto require = [&](bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    };

    // faults
    std::string faultList;
    unsigned faultCount = 0;
    for (const auto& [name, count] : figures.faults) {
        faultList += (faultList.empty() ? "" : " ") + name + "=" + std::to_string(count);
        faultCount += count;
    }
    std::printf("soak: seed %u, %.0f s (", seed, seconds);
    for (const auto& [link, s] : figures.linkSeconds)
        std::printf(" %s %.0f s", link.c_str(), s);
    std::printf(" ), %u faults: %s\n", faultCount, faultList.c_str());

    // link-lost alarm
    const double alarmLimit = options.lostConnect + 1.0;
    std::printf(
        "soak: link-lost alarm shown within %.0f s in %u of %u silences (longest %.2f s); cleared within "
        "1 s in %u of %u resumptions (longest %.2f s); unexpected alarms %u\n",
        alarmLimit, figures.alarmsInTime, figures.silences, figures.longestAlarmDelay, figures.clearedInTime,
        figures.resumptions, figures.longestClearDelay, figures.unexpectedAlarms);
    // Without the limits, a missing or unexpected alarm is also only reported, not failed.
    if (options.timingLimits) {
        require(figures.alarmsInTime == figures.silences, "link-lost alarm late or missing");
        require(figures.clearedInTime == figures.resumptions, "link-lost alarm cleared late");
        require(figures.unexpectedAlarms == 0, "link-lost alarm while the device answered");
    }
    std::printf(
        "soak: links lost (drop, unplug) %u, came back by themselves %u (longest %.2f s); reopens by the "
        "session %u\n",
        figures.linkLosses, figures.linkBackAfterLoss, figures.longestRecovery, figures.reopens);
    // linkCameBack() raises both counters, while a resumption that runs out of time raises only
    // linkLosses. The counts therefore differ by the links that stayed away.
    require(figures.linkBackAfterLoss == figures.linkLosses, "a lost link did not come back");

    // connections
    std::printf("soak: connects %u (failed %u), disconnects %u (%u in the middle of a fault), all completed, "
                "longest %.2f s\n",
                figures.connects, figures.connectFailures, figures.disconnects, figures.disconnectsMidFault,
                figures.longestDisconnect);
    // The driver retries a failed connect, so a run can reach this point with failures counted;
    // even one that succeeded on the second attempt fails the check.
    require(figures.connectFailures == 0, "a connect failed");

    // values: every link's count decides
    std::printf("soak: %llu snapshot looks x %u entries; values the device did not send for the entry:",
                figures.looks, kPollCount);
    std::string wrongPerLink;
    unsigned long long wrongTotal = 0, notRestoredTotal = 0;
    // Each link that ran has an entry here, even with nothing wrong, because run() creates it at
    // its start. total() leaves out notRestored, which is summed and checked on its own.
    for (const auto& [link, wrong] : figures.wrongValues) {
        std::printf(" %s %llu (%llu another request's answer, %llu zeroed)", link.c_str(), wrong.total(),
                    wrong.misplaced, wrong.zeroed);
        wrongPerLink += (wrongPerLink.empty() ? "" : " ") + link + " " + std::to_string(wrong.total());
        wrongTotal += wrong.total();
        notRestoredTotal += wrong.notRestored;
        require(wrong.foreign == 0, "a value the device never sent reached the snapshot on " + link);
        require(wrong.misplaced == 0, "another request's answer reached an entry on " + link);
        require(wrong.zeroed == 0, "an entry went to 0 while the device answered on " + link);
        require(wrong.notRestored == 0, "an entry did not come back to the device's value on " + link);
    }
    std::printf("\n");
    std::printf("soak: entries that did not come back to the device's value after a connect or recovery:");
    for (const auto& [link, wrong] : figures.wrongValues)
        std::printf(" %s %llu", link.c_str(), wrong.notRestored);
    std::printf("\n");
    for (const std::string& e : figures.wrongExamples)
        std::printf("soak:   %s\n", e.c_str());

    // database
    unsigned rows = 0, stopped = 0, twoSecondGaps = 0;
    int longestGap = 0, spanSeconds = 0;
    for (const LoggedConnection& c : logged.connections) {
        rows += c.rows;
        stopped += c.stopped ? 1 : 0;
        twoSecondGaps += c.twoSecondGaps;
        longestGap = std::max(longestGap, c.longestGapSeconds);
        spanSeconds += c.spanSeconds;
    }
    std::printf(
        "soak: database %u file(s), %u intact; %zu logged connections (%u with their stop row) for %u "
        "connects; %u rows over %d s logged; longest gap between rows %d s (%u gaps of 2 s); rows "
        "outside connections %u\n",
        logged.files, logged.filesIntact, logged.connections.size(), stopped,
        figures.connects - figures.connectFailures, rows, spanSeconds, longestGap, twoSecondGaps,
        logged.rowsOutsideConnections);
    // Without the first condition, a run that wrote no file would pass as 0 of 0 intact.
    require(logged.files > 0 && logged.filesIntact == logged.files, "a database file is damaged");
    // Every successful connect must have left one logged connection with both its ends: 12
    // connects with 1 failed call for 11 connections and 11 stop rows.
    require(logged.connections.size() == figures.connects - figures.connectFailures &&
                stopped == logged.connections.size(),
            "a connection without its start or stop row");
    // A gap of 2 s, one row late or lost, is tolerated and only counted; 3 s fails.
    if (options.timingLimits) // a logging thread starved by a busy machine is no fault of the program
        require(longestGap <= 2, "more than one row lost in a row");
    require(logged.rowsOutsideConnections == 0, "rows outside a connection");

    // process
    const auto& idle = figures.idleSamples;
    const auto& live = figures.connectedSamples;
    std::string idleOwn;
    // The minima start at the largest unsigned value so that the first sample replaces them. With
    // no samples they are set to 0 below, which keeps that value out of the report and lets the
    // idle comparison hold.
    unsigned idleMin = ~0u, idleMax = 0, idleAllMin = ~0u, idleAllMax = 0, liveMin = ~0u, liveMax = 0;
    for (const ProcessStats& s : idle) {
        idleOwn += (idleOwn.empty() ? "" : ",") + std::to_string(s.ownThreads);
        idleMin = std::min(idleMin, s.ownThreads);
        idleMax = std::max(idleMax, s.ownThreads);
        idleAllMin = std::min(idleAllMin, s.threads);
        idleAllMax = std::max(idleAllMax, s.threads);
    }
    for (const ProcessStats& s : live) {
        liveMin = std::min(liveMin, s.ownThreads);
        liveMax = std::max(liveMax, s.ownThreads);
    }
    if (idle.empty())
        idleMin = idleAllMin = 0;
    if (live.empty())
        liveMin = 0;
    // Compares the first third of the samples with the last, which evens out single peaks: with 36
    // samples, the mean of the first 12 against that of the last 12. The samples run on over all
    // links, so the two ends may come from different links.
    const std::size_t third = std::max<std::size_t>(live.size() / 3, 1);
    const double early = meanResident(live, 0, std::min(third, live.size()));
    const double late = meanResident(live, live.size() > third ? live.size() - third : 0, live.size());
    // With fewer than three samples there are no separate thirds to compare, so the growth counts
    // as 0.
    const double growthMb = live.size() >= 3 ? (late - early) / 1024.0 : 0.0;
    std::printf(
        "soak: resident memory while connected %.1f MB early, %.1f MB late (growth %.1f MB, %zu samples)\n",
        megabytes(std::uint64_t(early)), megabytes(std::uint64_t(late)), growthMb, live.size());
    std::printf(
        "soak: threads after each disconnect %s (%u..%u with Qt's pool workers), while connected %u..%u\n",
        idleOwn.c_str(), idleAllMin, idleAllMax, liveMin, liveMax);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer keeps freed memory in quarantine and shadow memory of its own: no figure to judge.
    std::printf("soak: resident memory not judged under a sanitizer\n");
#else
    require(growthMb < 16.0, "resident memory grows");
#endif
    // Uses ownThreads because Qt's pool workers come and go on their own. The count must be the
    // same after every disconnect of every link; one extra thread in a single sample fails.
    require(idleMax == idleMin, "threads left behind after a disconnect");

    std::printf("soak: message boxes %u\n", figures.messages);
    for (const std::string& m : figures.messageTexts)
        std::printf("soak:   \"%s\"\n", m.c_str());
    require(figures.messages == 0, "a message box was shown");

    // The closing line repeats the main figures beside the verdict, with each failed check in
    // brackets, so it can be read without the lines above it.
    std::string verdict = failures.empty() ? "PASS" : "FAIL";
    for (const std::string& f : failures)
        verdict += " [" + f + "]";
    std::printf(
        "soak: %s %.0f s, %u faults, %u disconnects (longest %.2f s), alarm delay <= %.2f s (limit %.0f), "
        "clear <= %.2f s, wrong values %llu (%s), entries not restored %llu, rows %u with longest gap %d s, "
        "RSS growth %.1f MB, "
        "idle threads %u..%u\n",
        verdict.c_str(), seconds, faultCount, figures.disconnects, figures.longestDisconnect,
        figures.longestAlarmDelay, alarmLimit, figures.longestClearDelay, wrongTotal, wrongPerLink.c_str(),
        notRestoredTotal, rows, longestGap, growthMb, idleMin, idleMax);
    return failures.empty() ? 0 : 1;
}
