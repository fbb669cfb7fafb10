// Relay on/off commands issued from one thread while the acquisition loop reads the poll table from
// another, as the main window and the acquisition thread do: how long each command takes from the call
// to its result, beside the duration of one exchange measured in the same run (the median read of the
// loop that no command overlapped).
//
// Links: the simulator over TCP loopback answering at once, 10 ms and 60 ms late; the simulator over a
// pseudo-terminal at 9600 and 19200 bit/s; a device on TCP that answers writes but never reads.
// A command may wait for the exchange in progress and then needs its own: the goal is a worst case of
// at most 2.2 exchanges, and for the silent device at most two time-outs and 50 ms.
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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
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
    double worstExchangeMs = 0; // the longest of those reads
    double medianMs = 0, p99Ms = 0, worstMs = 0;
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

// A thread that sleeps 5 ms at a time and notes how late it wakes: on a loaded machine every thread
// that waits for the link also waits this long for a processor once its turn has come.
class WakeProbe {
  public:
    WakeProbe()
        : thread_([this](std::stop_token stop) {
              auto next = Clock::now();
              while (!stop.stop_requested()) {
                  next += std::chrono::milliseconds(5);
                  std::this_thread::sleep_until(next);
                  const double late = Milliseconds(Clock::now() - next).count();
                  double seen = worstMs_.load();
                  while (late > seen && !worstMs_.compare_exchange_weak(seen, late)) {
                  }
                  next = std::max(next, Clock::now());
              }
          }) {}
    double worstMs() const { return worstMs_.load(); }

  private:
    std::atomic<double> worstMs_{0};
    std::jthread thread_;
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
    const WakeProbe probe;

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
    f.lateWakeMs = probe.worstMs();
    acquisition.stop();
    if (run.link == Link::Tcp)
        TCP_Close();
    else
        COM_Close();

    f.exchangeMs = quantile(exchangeMs, 0.5);
    f.worstExchangeMs = exchangeMs.empty() ? 0 : *std::max_element(exchangeMs.begin(), exchangeMs.end());
    f.medianMs = quantile(commandMs, 0.5);
    f.p99Ms = quantile(commandMs, 0.99);
    f.worstMs = *std::max_element(commandMs.begin(), commandMs.end());
    f.goalMs = run.silentToReads ? 2.0 * kSilentTimeoutMs + 50 : 2.2 * f.exchangeMs;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    unsigned commands = 200;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--commands") == 0)
            commands = unsigned(std::max(1, std::atoi(argv[i + 1])));

    const Run runs[] = {
        {"TCP, answer at once", Link::Tcp},        {"TCP, answer 10 ms", Link::Tcp, 0, 10},
        {"TCP, answer 60 ms", Link::Tcp, 0, 60},   {"RTU pty 9600", Link::SerialRtu, 9600},
        {"RTU pty 19200", Link::SerialRtu, 19200}, {"TCP, reads unanswered", Link::Tcp, 0, 0, true},
    };
    std::printf("relay on/off while the acquisition loop polls; %u commands per link; times in ms\n",
                commands);
    std::printf(
        "goal: worst <= 2.2 x exchange (silent device: 2 x time-out + 50); the last column checks that\n"
        "no command took longer than the two longest exchanges of the run; late wake: the longest a\n"
        "sleeping thread of the benchmark woke past its time in the run (the machine's load)\n");
    std::printf("%-22s %9s %9s %9s %9s %9s %8s %9s %5s %6s %9s %9s\n", "link", "exchange", "ex.worst",
                "median", "99%", "worst", "worst/ex", "goal", "met", "failed", "<=2xworst", "late wake");
    bool allMet = true;
    for (const Run& run : runs) {
        const Figures f = measure(run, commands);
        const bool met = f.worstMs <= f.goalMs && f.failed == 0;
        const bool withinTwoExchanges = f.worstMs <= 2 * f.worstExchangeMs;
        allMet = allMet && met;
        std::printf("%-22s %9.3f %9.3f %9.3f %9.3f %9.3f %8.2f %9.3f %5s %6u %9s %9.3f\n", run.name,
                    f.exchangeMs, f.worstExchangeMs, f.medianMs, f.p99Ms, f.worstMs, f.worstMs / f.exchangeMs,
                    f.goalMs, met ? "yes" : "NO", f.failed, withinTwoExchanges ? "yes" : "NO", f.lateWakeMs);
        std::fflush(stdout);
    }
    return allMet ? 0 : 1;
}
