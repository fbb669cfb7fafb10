// RTU holding-register reads over a pseudo-terminal through vxio and through libmodbus's own master, against
// one simulator that emulates the line at 9600 or 19200 bit/s (an answer leaves one 11-bit character at a
// time, after the request's own line time and the turnaround): reads per second beside the line's
// capacity, counted from the characters alone and with the 3.5-character silence after each frame, and
// the master process's CPU time per read, for 1 and 40 registers.
// The masters take turns in slices, each opening the terminal afresh, so that both meet the same machine;
// each figure is the total over its slices.
//
//   vxio_rtu_bench [--reads N] [--slices N] [--turnaround MS] [--baud 9600|19200]
#include "bench_options.h"
#include "read_figures.h"
#include "rtu_line.h"
#include "sim_process.h"
#include "test_links.h"
#include "vxio.h"

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUnit = 1;
constexpr int kFirstRegister = 90; // energy to frequency: 49 registers in a row on the simulator
constexpr unsigned kSizes[] = {1, 40};
constexpr unsigned kTimeoutMs = 1000;

// One register at 9600 bit/s: 8 + 7 characters, 7 more of silence.
static_assert(vxbench::rtuReadSeconds(1, 9600, 0, false) * 9600 / 11 > 14.999 &&
              vxbench::rtuReadSeconds(1, 9600, 0, false) * 9600 / 11 < 15.001);
static_assert(vxbench::rtuReadSeconds(1, 9600, 0, true) * 9600 / 11 > 21.999 &&
              vxbench::rtuReadSeconds(1, 9600, 0, true) * 9600 / 11 < 22.001);

using vxbench::Figures;
using vxbench::processCpuSeconds;

// `reads` reads after one that finds the line and the device settled; the simulator is another process,
// so this process's CPU time is the master's.
Figures measure(const std::function<bool()>& readOnce, int reads) {
    if (!readOnce())
        return {};
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < reads; ++i)
        if (!readOnce())
            return {};
    return {reads, std::chrono::duration<double>(Clock::now() - start).count(),
            processCpuSeconds() - cpuBefore};
}

Figures vxioSlice(const std::string& path, int baud, unsigned count, int reads) {
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(kTimeoutMs);
    if (COM_Open(vxtest::utf16(path).c_str()) != IO_OK ||
        COM_Setup(baud == 19200 ? 1 : 0, 3, 0, 0) != IO_OK) {
        std::fprintf(stderr, "vxio cannot open %s\n", path.c_str());
        COM_Close();
        return {};
    }
    unsigned char data[128];
    const int bytes = int(2 * count);
    const Figures figures = measure(
        [&] { return MODBUS_Read03(kUnit, kFirstRegister, count, data, sizeof data) == bytes; }, reads);
    COM_Close();
    return figures;
}

Figures libmodbusSlice(const std::string& path, int baud, unsigned count, int reads) {
    modbus_t* master = modbus_new_rtu(path.c_str(), baud, 'N', 8, 1);
    if (!master || modbus_connect(master) != 0) {
        std::fprintf(stderr, "libmodbus cannot open %s\n", path.c_str());
        modbus_free(master);
        return {};
    }
    modbus_set_slave(master, kUnit);
    modbus_set_response_timeout(master, kTimeoutMs / 1000, 0);
    std::uint16_t values[128];
    const Figures figures = measure(
        [&] { return modbus_read_registers(master, kFirstRegister, int(count), values) == int(count); },
        reads);
    modbus_close(master);
    modbus_free(master);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    int reads = 10, slices = 10, turnaroundMs = 0, onlyBaud = 0;
    if (const auto status = vxbench::endingStatus(vxbench::parseOptions(
            argc, argv,
            "RTU reads over a pseudo-terminal through vxio and through libmodbus's master, against the\n"
            "simulator's 9600 and 19200 bit/s line emulation: reads/s beside the line's capacity, CPU per "
            "read.",
            {{"reads", "N", "reads per slice (default 10)", vxbench::intValue(reads, 1, 100000)},
             {"slices", "N", "slices per master and row (default 10)", vxbench::intValue(slices, 1, 10000)},
             {"turnaround", "MS", "the simulator's pause before each answer (default 0)",
              vxbench::intValue(turnaroundMs, 0, 1000)},
             {"baud", "BITS", "9600 or 19200: only that speed (default both)",
              [&onlyBaud](std::string_view v) {
                  return vxbench::intValue(onlyBaud, 9600, 19200)(v) &&
                         (onlyBaud == 9600 || onlyBaud == 19200);
              }}})))
        return *status;

    std::vector<int> bauds = {9600, 19200};
    if (onlyBaud != 0)
        bauds = {onlyBaud};
    std::printf(
        "vxio against libmodbus, RTU over a pseudo-terminal to the simulator, %d slices of %d reads per "
        "master and row, turnaround %d ms\n",
        slices, reads, turnaroundMs);
    std::printf(
        "line capacity in reads/s: \"chars\" counts request, answer and turnaround; \"gaps\" adds the\n"
        "3.5-character silence after each frame that a real line needs (the emulation leaves none)\n");
    std::printf("%5s %4s | %8s %8s %6s | %8s %8s | %6s %6s | %8s %8s %6s\n", "bit/s", "regs", "vxio r/s",
                "libmb", "ratio", "chars", "gaps", "%chars", "%gaps", "vxio us", "libmb us", "ratio");
    bool failed = false;
    double leastRatio = 0, mostRatio = 0;
    bool anyRow = false;
    for (const int baud : bauds) {
        vxtest::SimOptions options;
        options.link = vxtest::SimOptions::Link::SerialRtu;
        options.extraArgs = {"--baud", std::to_string(baud), "--turnaround", std::to_string(turnaroundMs)};
        const vxtest::SimProcess sim(options);
        const std::string path = sim.serialPath();
        for (const unsigned count : kSizes) {
            Figures ours, theirs;
            for (int slice = 0; slice < slices; ++slice) {
                // Alternate which master goes first, so that neither always meets the other's leftovers.
                const bool oursFirst = slice % 2 == 0;
                const Figures a = oursFirst ? vxioSlice(path, baud, count, reads)
                                            : libmodbusSlice(path, baud, count, reads);
                const Figures b = oursFirst ? libmodbusSlice(path, baud, count, reads)
                                            : vxioSlice(path, baud, count, reads);
                failed = failed || a.reads == 0 || b.reads == 0;
                ours += oursFirst ? a : b;
                theirs += oursFirst ? b : a;
            }
            const double characters = 1.0 / vxbench::rtuReadSeconds(count, baud, turnaroundMs, false);
            const double gaps = 1.0 / vxbench::rtuReadSeconds(count, baud, turnaroundMs, true);
            const double rateRatio =
                theirs.readsPerSecond() > 0 ? ours.readsPerSecond() / theirs.readsPerSecond() : 0;
            const double cpuRatio =
                theirs.cpuMicrosPerRead() > 0 ? ours.cpuMicrosPerRead() / theirs.cpuMicrosPerRead() : 0;
            leastRatio = anyRow ? std::min(leastRatio, rateRatio) : rateRatio;
            mostRatio = anyRow ? std::max(mostRatio, rateRatio) : rateRatio;
            anyRow = true;
            std::printf("%5d %4u | %8.2f %8.2f %5.3fx | %8.2f %8.2f | %5.1f%% %5.1f%% | %8.1f %8.1f %5.2fx\n",
                        baud, count, ours.readsPerSecond(), theirs.readsPerSecond(), rateRatio, characters,
                        gaps, 100.0 * ours.readsPerSecond() / characters,
                        100.0 * ours.readsPerSecond() / gaps, ours.cpuMicrosPerRead(),
                        theirs.cpuMicrosPerRead(), cpuRatio);
            std::fflush(stdout);
        }
    }
    if (failed) {
        std::printf("a read failed: the figures above do not count\n");
        return 1;
    }
    std::printf("vxio reads/s against libmodbus's: %.3f to %.3f x\n", leastRatio, mostRatio);
    return 0;
}
