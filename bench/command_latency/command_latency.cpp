// Relay on/off commands issued from one thread while the acquisition loop reads the poll table from
// another, as the main window and the acquisition thread do: how long each command takes from the call
// to its result, beside the duration of one exchange measured in the same run (the reads of the loop that
// no command overlapped) and the machine's wake-up latency, also measured in the run.
//
// Links: the simulator over TCP loopback answering at once, 10 ms and 60 ms late; the simulator over a
// pseudo-terminal at 9600 and 19200 bit/s; a device on TCP that answers writes but never reads.
// A command may wait for the exchange in progress and then needs its own, so its goal is 2.2 of the
// loop's long exchanges (their 99th percentile: on a serial line a two-register read, and a command's
// write, take longer than the median one-register read). On top of that come three wake-ups the
// exchanges do not contain at their worst: the queued command woken when the loop's exchange ends, and one
// slow wake-up in each of the two exchanges. They count at the worst hand-off between two threads of the
// benchmark seen during the run; on loopback, where an exchange is a few tens of microseconds, they are
// most of the goal. For the silent device the goal is two time-outs and 50 ms.
//
//   vx_command_latency_bench [--commands N]      exit status 1 when a link misses its goal
#include "core/settings.h"
#include "scripted_peer.h"
#include "session/acquisition.h"
#include "session/device_io.h"
#include "session/poll_table.h"
#include "sim_process.h"
#include "test_links.h"
#include "vxio.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Link = vxtest::SimOptions::Link;

constexpr unsigned kRelayRegister = 220;
constexpr int kRelayOn = 2, kRelayOff = 0;
constexpr unsigned kRemoteSwitchingRegister = 201;
constexpr unsigned kSimTimeoutMs = 500;
constexpr unsigned kSilentTimeoutMs = 200;
constexpr std::size_t kTcpRequestSize = 12;
// A command's goal: this many long exchanges of the loop and slow wake-ups (see the top of the file); for
// the silent device, time-outs and a slack.
constexpr double kGoalExchanges = 2.2, kGoalWakeUps = 3.0;
constexpr double kSilentGoalTimeouts = 2.0, kSilentGoalSlackMs = 50.0;
// Commands come at random moments of the poll cycle, as clicks do.
constexpr int kLeastPauseMs = 3, kMostPauseMs = 25;

struct Run {
    const char* name;
    Link link;
    int baud = 0;   // serial line emulation
    int lateMs = 0; // TCP: the simulator answers this late
    bool silentToReads = false;
};

struct Figures {
    double exchangeMs = 0;      // median read of the acquisition loop that no command overlapped
    double longExchangeMs = 0;  // the 99th percentile of those reads
    double worstExchangeMs = 0; // the longest of them
    double medianMs = 0, p99Ms = 0, worstMs = 0;
    double handOffMs = 0, worstHandOffMs = 0; // a thread woken by another: median and worst in the run
    double lateWakeMs = 0; // the longest a sleeping thread woke past its time during the run
    unsigned failed = 0;
    double goalMs = 0;
};

double quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    const auto at = values.begin() + std::ptrdiff_t(q * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// The device behind the link: the simulator, or a peer that never answers a read.
class Device {
  public:
    explicit Device(const Run& run) {
        if (run.silentToReads) {
            listener_ = std::make_unique<vxtest::LoopbackListener>();
            peer_ = std::make_unique<vxtest::ScriptedPeer>(kTcpRequestSize, [](const vxtest::Bytes& r) {
                return r.at(7) == 0x03 ? std::vector<vxtest::Bytes>{} : std::vector<vxtest::Bytes>{r};
            });
            peer_->serveFirstConnection(listener_->fd());
            return;
        }
        vxtest::SimOptions options;
        options.link = run.link;
        if (run.baud != 0)
            options.extraArgs = {"--baud", std::to_string(run.baud)};
        if (run.lateMs != 0)
            options.extraArgs = {"--late", std::to_string(run.lateMs)};
        sim_ = std::make_unique<vxtest::SimProcess>(options);
        sim_->set(int(kRemoteSwitchingRegister), 1); // the relay takes remote commands
    }

    bool open(const Run& run) {
        DLL_SetIOMode(0);
        DLL_SetIOTimeout(run.silentToReads ? kSilentTimeoutMs : kSimTimeoutMs);
        if (peer_)
            return TCP_Open(u"127.0.0.1", listener_->port()) == IO_OK;
        if (run.link == Link::Tcp)
            return TCP_Open(u"127.0.0.1", unsigned(sim_->tcpPort())) == IO_OK;
        const std::u16string name = vxtest::utf16(sim_->serialPath());
        return COM_Open(name.c_str()) == IO_OK && COM_Setup(run.baud == 19200 ? 1 : 0, 3, 0, 0) == IO_OK;
    }

  private:
    std::unique_ptr<vxtest::SimProcess> sim_;
    std::unique_ptr<vxtest::LoopbackListener> listener_;
    std::unique_ptr<vxtest::ScriptedPeer> peer_;
};

// Two threads of the benchmark: one sleeps 5 ms at a time and then hands the other a time stamp through
// a pipe. How late the sleeper wakes is the machine's load (on a loaded machine every thread that waits
// for the link also waits that long for a processor once its turn has come); how long the woken thread
// takes to run is what one wake-up costs, as when the loop's exchange ends and a queued command goes on.
class WakeProbe {
  public:
    WakeProbe() {
        if (::pipe(pipe_) != 0)
            std::exit(2);
        handOffsMs_.reserve(100000);
        receiver_ = std::thread([this] {
            std::int64_t sentNs = 0;
            while (::read(pipe_[0], &sentNs, sizeof sentNs) == sizeof sentNs)
                handOffsMs_.push_back(double(nowNs() - sentNs) / 1e6);
        });
        sleeper_ = std::jthread([this](std::stop_token stop) {
            auto next = Clock::now();
            while (!stop.stop_requested()) {
                next += std::chrono::milliseconds(5);
                std::this_thread::sleep_until(next);
                const double late = Milliseconds(Clock::now() - next).count();
                lateWakeMs_ = std::max(lateWakeMs_, late);
                const std::int64_t sentNs = nowNs();
                if (::write(pipe_[1], &sentNs, sizeof sentNs) != sizeof sentNs)
                    return;
                next = std::max(next, Clock::now());
            }
        });
    }
    WakeProbe(const WakeProbe&) = delete;
    WakeProbe& operator=(const WakeProbe&) = delete;
    ~WakeProbe() { finish(); }

    // Stops both threads; the figures are complete afterwards.
    void finish() {
        if (!receiver_.joinable())
            return;
        sleeper_.request_stop();
        sleeper_.join();
        ::close(pipe_[1]); // the receiver reads what is left, then the end of the pipe
        receiver_.join();
        ::close(pipe_[0]);
    }
    double lateWakeMs() const { return lateWakeMs_; }
    const std::vector<double>& handOffsMs() const { return handOffsMs_; }

  private:
    static std::int64_t nowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    int pipe_[2] = {-1, -1};
    double lateWakeMs_ = 0;          // the sleeper's, read after it ended
    std::vector<double> handOffsMs_; // the receiver's, read after it ended
    std::thread receiver_;
    std::jthread sleeper_;
};

Figures measure(const Run& run, unsigned commands) {
    Device device(run);
    if (!device.open(run)) {
        std::fprintf(stderr, "%s: cannot open the link\n", run.name);
        std::exit(2);
    }
    const DeviceIo io = DeviceIo::library(); // the program's own requests, link guard included

    CSettings settings;
    CSnapshot snapshot;
    snapshot.firmware = 14;
    // A read that overlapped a command may have waited for it; only the others time one exchange.
    std::atomic<unsigned> commandsStarted{0}, commandsEnded{0};
    std::vector<double> exchangeMs; // written by the acquisition thread only, read after it ended
    exchangeMs.reserve(100000);
    CAcquisition acquisition(
        snapshot, settings,
        [&](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            const unsigned startedBefore = commandsStarted.load(), endedBefore = commandsEnded.load();
            const auto start = Clock::now();
            const int result = io.read03(unit, reg, count, data, size);
            const double took = Milliseconds(Clock::now() - start).count();
            if (startedBefore == endedBefore && commandsStarted.load() == startedBefore)
                exchangeMs.push_back(took);
            return result;
        });
    acquisition.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the loop is under way
    WakeProbe probe;

    std::mt19937 random(742);
    std::uniform_int_distribution<int> pause(kLeastPauseMs, kMostPauseMs);
    std::vector<double> commandMs;
    Figures f;
    for (unsigned i = 0; i < commands; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        int value = i % 2 == 0 ? kRelayOn : kRelayOff;
        commandsStarted.fetch_add(1);
        const auto start = Clock::now();
        if (io.write06(1, kRelayRegister, &value) <= 0)
            ++f.failed;
        commandMs.push_back(Milliseconds(Clock::now() - start).count());
        commandsEnded.fetch_add(1);
    }
    acquisition.stop();
    probe.finish();
    f.lateWakeMs = probe.lateWakeMs();
    f.handOffMs = quantile(probe.handOffsMs(), 0.5);
    f.worstHandOffMs = quantile(probe.handOffsMs(), 1.0);
    if (run.link == Link::Tcp)
        TCP_Close();
    else
        COM_Close();

    f.exchangeMs = quantile(exchangeMs, 0.5);
    f.longExchangeMs = quantile(exchangeMs, 0.99);
    f.worstExchangeMs = quantile(exchangeMs, 1.0);
    f.medianMs = quantile(commandMs, 0.5);
    f.p99Ms = quantile(commandMs, 0.99);
    f.worstMs = quantile(commandMs, 1.0);
    f.goalMs = run.silentToReads ? kSilentGoalTimeouts * kSilentTimeoutMs + kSilentGoalSlackMs
                                 : kGoalExchanges * f.longExchangeMs + kGoalWakeUps * f.worstHandOffMs;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    unsigned commands = 200;
    {
        const QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(
            "How long a relay command waits while the acquisition loop polls, beside one exchange and the\n"
            "machine's wake-up latency: TCP at 0/10/60 ms, a pty at 9600/19200 bit/s, reads unanswered.\n"
            "Exit status 1 when a link misses its goal.");
        const QCommandLineOption help("help", "Print this text and exit.");
        const QCommandLineOption commandsOption("commands", "Commands per link (default 200).", "N");
        parser.addOptions({help, commandsOption});
        const bool parsed = parser.parse(QCoreApplication::arguments());
        if (!parsed || !parser.positionalArguments().isEmpty()) {
            const QString why = !parsed ? parser.errorText()
                                        : "unknown argument \"" + parser.positionalArguments().first() + "\"";
            std::fprintf(stderr, "vx_command_latency_bench: %s (--help lists the options)\n",
                         qPrintable(why));
            return 2;
        }
        if (parser.isSet(help)) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        if (parser.isSet(commandsOption)) {
            bool ok = false;
            const unsigned n = parser.value(commandsOption).toUInt(&ok);
            if (!ok || n < 1 || n > 100000) {
                std::fprintf(stderr, "vx_command_latency_bench: --commands takes 1 to 100000, not \"%s\"\n",
                             qPrintable(parser.value(commandsOption)));
                return 2;
            }
            commands = n;
        }
    }

    const Run runs[] = {
        {"TCP, answer at once", Link::Tcp},        {"TCP, answer 10 ms", Link::Tcp, 0, 10},
        {"TCP, answer 60 ms", Link::Tcp, 0, 60},   {"RTU pty 9600", Link::SerialRtu, 9600},
        {"RTU pty 19200", Link::SerialRtu, 19200}, {"TCP, reads unanswered", Link::Tcp, 0, 0, true},
    };
    std::printf("relay on/off while the acquisition loop polls; %u commands per link; times in ms\n",
                commands);
    std::printf(
        "exchange: the loop's reads that no command overlapped, median, 99%% (ex.99) and worst;\n"
        "hand-off: a thread of the benchmark woken by another during the run, median and worst;\n"
        "late wake: the longest a sleeping thread woke past its time in the run (the machine's load)\n"
        "goal for the worst command: %.1f x ex.99 + %.0f x worst hand-off (silent device: %.0f x "
        "time-out + %.0f);\n"
        "<=2xworst: no command took longer than the two longest exchanges of the run\n",
        kGoalExchanges, kGoalWakeUps, kSilentGoalTimeouts, kSilentGoalSlackMs);
    std::printf("%-22s %8s %8s %8s | %7s %7s | %8s %8s %8s | %8s %-20s %4s %6s %9s %9s\n", "link", "exchange",
                "ex.99", "ex.worst", "handoff", "worst", "median", "99%", "worst", "goal", "goal from", "met",
                "failed", "<=2xworst", "late wake");
    bool allMet = true;
    std::string missed;
    for (const Run& run : runs) {
        const Figures f = measure(run, commands);
        const bool met = f.worstMs <= f.goalMs && f.failed == 0;
        const bool withinTwoExchanges = f.worstMs <= 2 * f.worstExchangeMs;
        if (!met)
            missed += std::string(missed.empty() ? "" : "; ") + run.name;
        allMet = allMet && met;
        char reference[32];
        if (run.silentToReads)
            std::snprintf(reference, sizeof reference, "%.0f x %u + %.0f", kSilentGoalTimeouts,
                          kSilentTimeoutMs, kSilentGoalSlackMs);
        else
            std::snprintf(reference, sizeof reference, "%.3f + %.3f", kGoalExchanges * f.longExchangeMs,
                          kGoalWakeUps * f.worstHandOffMs);
        std::printf(
            "%-22s %8.3f %8.3f %8.3f | %7.3f %7.3f | %8.3f %8.3f %8.3f | %8.3f %-20s %4s %6u %9s %9.3f\n",
            run.name, f.exchangeMs, f.longExchangeMs, f.worstExchangeMs, f.handOffMs, f.worstHandOffMs,
            f.medianMs, f.p99Ms, f.worstMs, f.goalMs, reference, met ? "yes" : "NO", f.failed,
            withinTwoExchanges ? "yes" : "NO", f.lateWakeMs);
        std::fflush(stdout);
    }
    if (allMet)
        std::printf("every link met its goal\n");
    else
        std::printf("goal missed: %s\n", missed.c_str());
    return allMet ? 0 : 1;
}
