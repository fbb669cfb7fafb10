// Registers per second that the acquisition loop reads from the simulator: over TCP on loopback and
// over a pseudo-terminal with the simulator's 9600 and 19200 bit/s line emulation, each serial figure
// beside the line's capacity for the same request mix, counted from the characters alone (what the
// emulation can reach) and with the 3.5-character silences that end each frame (what a real line
// carries). The TCP run is repeated with every read going through the session's link counter, whose cost
// should stay within the run-to-run noise.
//
//   vx_session_bench [--seconds N] [--turnaround MS]
#include "core/settings.h"
#include "line_capacity.h"
#include "session/acquisition.h"
#include "session/link_stats.h"
#include "session/poll_table.h"
#include "sim_process.h"
#include "vxio.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Link = vxtest::SimOptions::Link;

// One row of the result table. For a serial link, baud reaches the simulator's emulation, the port
// setup and the capacity figures, so the three agree.
struct Run {
    const char* name;
    Link link;
    int baud;             // 0: no line emulation
    bool counted = false; // reads through the link counter, as the session makes them
};

// The two members cover different spans: the rate only the whole schedule cycles between the first
// and last mark, the failures the full run, start-up passes included.
struct Figures {
    double registersPerSecond = 0;
    unsigned long long failedReads = 0;
};

// Connects vxio to the running simulator. True only if each call returned 0; on a serial link the
// port is set up only once it has opened.
bool openLink(const Run& run, vxtest::SimProcess& sim) {
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(500);
    if (run.link == Link::Tcp)
        return TCP_Open(u"127.0.0.1", unsigned(sim.tcpPort())) == 0;
    // COM_Open takes UTF-16, so the path is widened character by character, which holds for plain
    // ASCII paths.
    const std::string path = sim.serialPath();
    const std::u16string name(path.begin(), path.end());
    // The first setup argument picks the speed: 1 for 19200, 0 for any other baud, which in the
    // run table means 9600.
    return COM_Open(name.c_str()) == 0 && COM_Setup(run.baud == 19200 ? 1 : 0, 3, 0, 0) == 0;
}

// Starts a simulator of its own for the run, lets the acquisition loop read from it until the
// marks span the duration, then stops the loop and closes the link. A link that does not open ends
// the whole program with status 1.
Figures measure(const Run& run, std::chrono::milliseconds duration, int turnaroundMs) {
    vxtest::SimOptions options;
    options.link = run.link;
    if (run.baud != 0)
        options.extraArgs = {"--baud", std::to_string(run.baud), "--turnaround",
                             std::to_string(turnaroundMs)};
    vxtest::SimProcess sim(options);
    if (!openLink(run, sim)) {
        std::fprintf(stderr, "%s: cannot open the link\n", run.name);
        std::exit(1);
    }

    CSettings settings;
    CSnapshot snapshot;
    // The same firmware number goes to rtuRegistersPerSecond in main; the two must stay equal, or
    // the ratios compare different request mixes.
    snapshot.firmware = 14;

    // Measured over whole cycles of the schedule (passes with masks 4, 6, 7), from the first pass after
    // the three full start-up passes: every pass begins with a read of register 100.
    struct CycleMark {
        Clock::time_point at;
        unsigned long long registers;
    };
    // Guards marks alone, which the read callback fills and the waiting loop below examines. The
    // passes and registers counters are touched only in the callback.
    std::mutex marksLock;
    std::vector<CycleMark> marks;
    unsigned passes = 0;
    unsigned long long registers = 0;
    std::atomic<unsigned long long> failed{0};
    CLinkStats stats;
    const DeviceIo raw{MODBUS_Read03, MODBUS_Write06};
    const DeviceIo counted = stats.counting(raw, MODBUS_GetDeviceError);
    // Binds to a member of raw or counted without copying it, so both must outlive the callback
    // that uses it.
    const auto& read = run.counted ? counted.read03 : raw.read03;
    CAcquisition acquisition(
        snapshot, settings,
        [&](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            // Marks fall on passes 4, 7, 10 and so on, so two neighbouring marks enclose passes 4,
            // 5 and 6: one cycle. The pass is counted before its read, so a failed read does not
            // shift the cycle. The test for 4 comes first because passes is unsigned.
            if (reg == kPollTable[I_A].reg && ++passes >= 4 && (passes - 4) % 3 == 0) {
                std::lock_guard lock(marksLock);
                // Taken before this pass's first read, so that read's registers belong to the
                // cycle now starting.
                marks.push_back({Clock::now(), registers});
            }
            const int r = read(unit, reg, count, data, size);
            if (r > 0)
                registers += count;
            else
                ++failed;
            // The result goes back unchanged, so the loop reacts to errors as it would without the
            // counting.
            return r;
        });
    acquisition.start();
    Figures figures;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(marksLock);
        // The span ends on a mark, so it can exceed the duration by part of a cycle. With marks at
        // 0, 2, 4 and 6 s and a duration of 5 s, the rate is taken over 6 s.
        if (marks.size() >= 2 && marks.back().at - marks.front().at >= duration) {
            const double seconds = std::chrono::duration<double>(marks.back().at - marks.front().at).count();
            figures.registersPerSecond = double(marks.back().registers - marks.front().registers) / seconds;
            break;
        }
    }
    // Stopped before the link is closed and the failures are read, since the callback uses both.
    acquisition.stop();
    figures.failedReads = failed.load();
    if (run.link == Link::Tcp)
        TCP_Close();
    else
        COM_Close();
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 5;
    int turnaroundMs = 1;
    {
        const QCoreApplication app(argc, argv);
        QCommandLineParser parser;
        parser.setApplicationDescription(
            "Registers per second of the acquisition loop against the simulator: TCP loopback, and a\n"
            "pseudo-terminal at 9600 and 19200 bit/s beside the line's capacity.");
        const QCommandLineOption help("help", "Print this text and exit.");
        const QCommandLineOption secondsOption("seconds", "Seconds measured per link (default 5).", "N");
        const QCommandLineOption turnaroundOption(
            "turnaround", "The simulator's serial turnaround in ms (default 1).", "MS");
        parser.addOptions({help, secondsOption, turnaroundOption});
        // parse() leaves errors to the code below, which returns 2. They are checked before help,
        // so an unknown option beside --help is still refused.
        const bool parsed = parser.parse(QCoreApplication::arguments());
        if (!parsed || !parser.positionalArguments().isEmpty()) {
            const QString why = !parsed ? parser.errorText()
                                        : "unknown argument \"" + parser.positionalArguments().first() + "\"";
            std::fprintf(stderr, "vx_session_bench: %s (--help lists the options)\n", qPrintable(why));
            return 2;
        }
        if (parser.isSet(help)) {
            std::fputs(qPrintable(parser.helpText()), stdout);
            return 0;
        }
        // Leaves the default in place when the option is absent. The whole text must be a number
        // in range: "5s" is refused, and so is 1001 for the turnaround.
        const auto number = [&](const QCommandLineOption& option, int least, int most, int& into) {
            if (!parser.isSet(option))
                return true;
            bool ok = false;
            const int v = parser.value(option).toInt(&ok);
            if (!ok || v < least || v > most) {
                std::fprintf(stderr, "vx_session_bench: --%s takes %d to %d, not \"%s\"\n",
                             qPrintable(option.names().first()), least, most,
                             qPrintable(parser.value(option)));
                return false;
            }
            into = v;
            return true;
        };
        if (!number(secondsOption, 1, 3600, seconds) || !number(turnaroundOption, 0, 1000, turnaroundMs))
            return 2;
    }
    // The plain and counted TCP runs alternate, twice each, so the spread between equal runs shows
    // the noise to hold the counter's cost against.
    const Run runs[] = {
        {"TCP loopback", Link::Tcp, 0},          {"TCP counted", Link::Tcp, 0, true},
        {"TCP loopback", Link::Tcp, 0},          {"TCP counted", Link::Tcp, 0, true},
        {"RTU pty 9600", Link::SerialRtu, 9600}, {"RTU pty 19200", Link::SerialRtu, 19200},
    };
    std::printf("acquisition loop, firmware 14, %d s per link, serial turnaround %d ms\n", seconds,
                turnaroundMs);
    std::printf(
        "line capacity in registers/s: \"chars\" counts request, answer and turnaround; \"gaps\" adds\n"
        "the 3.5-character silence after each frame that a real line needs (the emulation leaves none)\n");
    std::printf("%-16s %12s %10s %8s %10s %8s %8s\n", "link", "registers/s", "chars", "ratio", "gaps",
                "ratio", "failed");
    for (const Run& run : runs) {
        const Figures f = measure(run, std::chrono::seconds(seconds), turnaroundMs);
        if (run.baud == 0) {
            std::printf("%-16s %12.0f %10s %8s %10s %8s %8llu\n", run.name, f.registersPerSecond, "-", "-",
                        "-", "-", f.failedReads);
        } else {
            // Both capacities use the turnaround given to the simulator. A measured 450 against a
            // capacity of 500 prints as 90.0%.
            const double characters = rtuRegistersPerSecond(14, run.baud, turnaroundMs, false);
            const double gaps = rtuRegistersPerSecond(14, run.baud, turnaroundMs, true);
            std::printf("%-16s %12.1f %10.1f %7.1f%% %10.1f %7.1f%% %8llu\n", run.name, f.registersPerSecond,
                        characters, 100.0 * f.registersPerSecond / characters, gaps,
                        100.0 * f.registersPerSecond / gaps, f.failedReads);
        }
        // Shows each row as soon as its run ends, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    return 0;
}
