// Registers per second that the acquisition loop reads from the simulator: over TCP on loopback and
// over a pseudo-terminal with the simulator's 9600 and 19200 bit/s line emulation, each serial figure
// beside the line's capacity for the same request mix. The TCP run is repeated with every read going
// through the session's link counter, whose cost should stay within the run-to-run noise.
//
//   vx_session_bench [--seconds N] [--turnaround MS]
#include "core/settings.h"
#include "line_capacity.h"
#include "session/acquisition.h"
#include "session/link_stats.h"
#include "session/poll_table.h"
#include "sim_process.h"
#include "vxio.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Link = vxtest::SimOptions::Link;

struct Run {
    const char* name;
    Link link;
    int baud;             // 0: no line emulation
    bool counted = false; // reads through the link counter, as the session makes them
};

struct Figures {
    double registersPerSecond = 0;
    unsigned long long failedReads = 0;
};

bool openLink(const Run& run, vxtest::SimProcess& sim) {
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(500);
    if (run.link == Link::Tcp)
        return TCP_Open(u"127.0.0.1", unsigned(sim.tcpPort())) == 0;
    const std::string path = sim.serialPath();
    const std::u16string name(path.begin(), path.end());
    return COM_Open(name.c_str()) == 0 && COM_Setup(run.baud == 19200 ? 1 : 0, 3, 0, 0) == 0;
}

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
    snapshot.firmware = 14;

    // Measured over whole cycles of the schedule (passes with masks 4, 6, 7), from the first pass after
    // the three full start-up passes: every pass begins with a read of register 100.
    struct CycleMark {
        Clock::time_point at;
        unsigned long long registers;
    };
    std::mutex marksLock;
    std::vector<CycleMark> marks;
    unsigned passes = 0;
    unsigned long long registers = 0;
    std::atomic<unsigned long long> failed{0};
    CLinkStats stats;
    const DeviceIo raw{MODBUS_Read03, MODBUS_Write06};
    const DeviceIo counted = stats.counting(raw, MODBUS_GetDeviceError);
    const auto& read = run.counted ? counted.read03 : raw.read03;
    CAcquisition acquisition(
        snapshot, settings,
        [&](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            if (reg == kPollTable[I_A].reg && ++passes >= 4 && (passes - 4) % 3 == 0) {
                std::lock_guard lock(marksLock);
                marks.push_back({Clock::now(), registers});
            }
            const int r = read(unit, reg, count, data, size);
            if (r > 0)
                registers += count;
            else
                ++failed;
            return r;
        });
    acquisition.start();
    Figures figures;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(marksLock);
        if (marks.size() >= 2 && marks.back().at - marks.front().at >= duration) {
            const double seconds = std::chrono::duration<double>(marks.back().at - marks.front().at).count();
            figures.registersPerSecond = double(marks.back().registers - marks.front().registers) / seconds;
            break;
        }
    }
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--turnaround") == 0)
            turnaroundMs = std::atoi(argv[i + 1]);
    }
    const Run runs[] = {
        {"TCP loopback", Link::Tcp, 0},          {"TCP counted", Link::Tcp, 0, true},
        {"TCP loopback", Link::Tcp, 0},          {"TCP counted", Link::Tcp, 0, true},
        {"RTU pty 9600", Link::SerialRtu, 9600}, {"RTU pty 19200", Link::SerialRtu, 19200},
    };
    std::printf("acquisition loop, firmware 14, %d s per link, serial turnaround %d ms\n", seconds,
                turnaroundMs);
    std::printf("%-16s %14s %14s %8s %8s\n", "link", "registers/s", "line capacity", "ratio", "failed");
    for (const Run& run : runs) {
        const Figures f = measure(run, std::chrono::seconds(seconds), turnaroundMs);
        if (run.baud == 0) {
            std::printf("%-16s %14.0f %14s %8s %8llu\n", run.name, f.registersPerSecond, "-", "-",
                        f.failedReads);
        } else {
            const double capacity = rtuRegistersPerSecond(14, run.baud, turnaroundMs);
            std::printf("%-16s %14.1f %14.1f %7.1f%% %8llu\n", run.name, f.registersPerSecond, capacity,
                        100.0 * f.registersPerSecond / capacity, f.failedReads);
        }
        std::fflush(stdout);
    }
    return 0;
}
