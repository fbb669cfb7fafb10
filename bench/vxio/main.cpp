// Holding-register reads over TCP loopback as fast as a master can make them, through vxio and through
// libmodbus's own master, against the same libmodbus slave running in a process of its own: reads per
// second and the master process's CPU time per read, for 1 and 40 registers, under four conditions in
// one run: quiet; loaded (a busy-looping process on every core); pinned to cores 0 and 1 (as
// `taskset -c 0,1` would); pinned and loaded (a busy loop on each of those two cores).
// The masters alternate in short slices, many of them, so that both meet the same machine even when
// its load comes and goes; each figure is the total over its slices.
//
//   vxio_bench [--seconds S] [--slices N] [--only vxio|libmodbus]
//
// With --only just that master runs, quiet, for seconds x slices (for a profiler).
#include "bench_options.h"
#include "modbus_slave.h"
#include "read_figures.h"
#include "vxio.h"

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFirstRegister = 0;
constexpr int kWarmUpRequests = 20;
constexpr unsigned kSizes[] = {1, 40};

using vxbench::Figures;
using vxbench::processCpuSeconds;

// Reads until the time is up. The master's CPU is this process's: the slave and the load run elsewhere.
Figures measure(const std::function<bool()>& readOnce, double seconds) {
    for (int i = 0; i < kWarmUpRequests; ++i)
        if (!readOnce())
            return {};
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long reads = 0;
    while (Clock::now() < end) {
        for (int i = 0; i < 10; ++i) // keep the clock out of the figure
            if (!readOnce())
                return {};
        reads += 10;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return {reads, wall, processCpuSeconds() - cpuBefore};
}

Figures vxioRound(std::uint16_t port, unsigned count, double seconds) {
    if (TCP_Open(u"127.0.0.1", port) != IO_OK) {
        std::fprintf(stderr, "vxio cannot connect\n");
        TCP_Close();
        return {};
    }
    DLL_SetIOTimeout(1000);
    unsigned char data[128];
    const int bytes = int(2 * count);
    const Figures figures = measure(
        [&] {
            return MODBUS_Read03(vxtest::ModbusSlave::kUnit, kFirstRegister, count, data, sizeof data) ==
                   bytes;
        },
        seconds);
    TCP_Close();
    return figures;
}

Figures libmodbusRound(std::uint16_t port, unsigned count, double seconds) {
    modbus_t* master = modbus_new_tcp("127.0.0.1", port);
    if (!master || modbus_connect(master) != 0) {
        std::fprintf(stderr, "libmodbus cannot connect\n");
        modbus_free(master);
        return {};
    }
    modbus_set_slave(master, vxtest::ModbusSlave::kUnit);
    modbus_set_response_timeout(master, 1, 0);
    std::uint16_t values[128];
    const Figures figures = measure(
        [&] { return modbus_read_registers(master, kFirstRegister, int(count), values) == int(count); },
        seconds);
    modbus_close(master);
    modbus_free(master);
    return figures;
}

// The slave in a child process, so that the master's CPU time is the benchmark process's alone.
class SlaveProcess {
  public:
    SlaveProcess() {
        int portPipe[2], stopPipe[2];
        if (pipe(portPipe) != 0 || pipe(stopPipe) != 0)
            std::exit(2);
        pid_ = fork();
        if (pid_ == 0) {
            close(portPipe[0]);
            close(stopPipe[1]);
            vxtest::ModbusSlave slave(vxtest::SlaveLink::Tcp);
            const std::uint16_t port = slave.tcpPort();
            if (write(portPipe[1], &port, sizeof port) != sizeof port)
                _exit(2);
            char c;
            while (read(stopPipe[0], &c, 1) > 0) {
            }
            _exit(0); // the slave's thread goes with the process
        }
        close(portPipe[1]);
        close(stopPipe[0]);
        stop_ = stopPipe[1];
        if (read(portPipe[0], &port_, sizeof port_) != sizeof port_)
            std::exit(2);
        close(portPipe[0]);
    }
    ~SlaveProcess() {
        close(stop_);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int stop_ = -1;
    std::uint16_t port_ = 0;
};

cpu_set_t cores(const std::vector<int>& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : list)
        CPU_SET(c, &set);
    return set;
}

std::vector<int> allCores() {
    std::vector<int> list;
    for (int c = 0; c < int(std::thread::hardware_concurrency()); ++c)
        list.push_back(c);
    return list;
}

// Busy-looping processes, one per listed core, for the life of the object.
class CpuHogs {
  public:
    explicit CpuHogs(const std::vector<int>& onCores) {
        for (int core : onCores) {
            const pid_t pid = fork();
            if (pid == 0) {
                const cpu_set_t set = cores({core});
                sched_setaffinity(0, sizeof set, &set);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            pids_.push_back(pid);
        }
    }
    ~CpuHogs() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

  private:
    std::vector<pid_t> pids_;
};

struct Condition {
    const char* name;
    std::vector<int> cores; // where the masters and the slave run
    bool loaded;
};

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0.1;
    int slices = 20;
    std::string only;
    if (const auto status = vxbench::endingStatus(vxbench::parseOptions(
            argc, argv,
            "Holding-register reads over TCP loopback through vxio and through libmodbus's master, against\n"
            "one libmodbus slave: reads/s and CPU per read, quiet, loaded and pinned to cores 0 and 1.",
            {{"seconds", "S", "seconds per slice (default 0.1)", vxbench::doubleValue(seconds, 0.001, 3600)},
             {"slices", "N", "slices per master and row (default 20)", vxbench::intValue(slices, 1, 100000)},
             {"only", "MASTER", "vxio or libmodbus: only that master, quiet, 1 register, seconds x slices",
              vxbench::choiceValue(only, {"vxio", "libmodbus"})}})))
        return *status;
    SlaveProcess slave; // before any thread of this process starts
    if (!only.empty()) {
        const Figures f = only == "vxio" ? vxioRound(slave.port(), 1, seconds * slices)
                                         : libmodbusRound(slave.port(), 1, seconds * slices);
        std::printf("%s %.0f reads/s, %.1f us CPU per read\n", only.c_str(), f.readsPerSecond(),
                    f.cpuMicrosPerRead());
        return f.reads > 0 ? 0 : 1;
    }

    const std::vector<int> all = allCores();
    const std::vector<int> two = {0, 1};
    const Condition conditions[] = {{"quiet", all, false},
                                    {"loaded", all, true},
                                    {"pinned 0,1", two, false},
                                    {"pinned+loaded", two, true}};
    std::printf("vxio against libmodbus over TCP loopback, %d slices of %.2f s per master and row; %u cores; "
                "load average before: %s\n",
                slices, seconds, unsigned(all.size()), loadAverage().c_str());
    std::printf("%-14s %4s | %10s %10s %6s | %9s %9s %6s\n", "condition", "regs", "vxio r/s", "libmb r/s",
                "ratio", "vxio us", "libmb us", "ratio");
    bool failed = false, goalsMet = true;
    for (const Condition& c : conditions) {
        const cpu_set_t set = cores(c.cores);
        sched_setaffinity(0, sizeof set, &set);
        sched_setaffinity(slave.pid(), sizeof set, &set);
        const CpuHogs hogs(c.loaded ? c.cores : std::vector<int>{});
        for (unsigned count : kSizes) {
            Figures ours, theirs;
            for (int slice = 0; slice < slices; ++slice) {
                // Alternate which master goes first, so that neither always meets the other's wake.
                const bool oursFirst = slice % 2 == 0;
                const Figures a = oursFirst ? vxioRound(slave.port(), count, seconds)
                                            : libmodbusRound(slave.port(), count, seconds);
                const Figures b = oursFirst ? libmodbusRound(slave.port(), count, seconds)
                                            : vxioRound(slave.port(), count, seconds);
                failed = failed || a.reads == 0 || b.reads == 0;
                ours += oursFirst ? a : b;
                theirs += oursFirst ? b : a;
            }
            const double rateRatio =
                theirs.readsPerSecond() > 0 ? ours.readsPerSecond() / theirs.readsPerSecond() : 0;
            const double cpuRatio =
                theirs.cpuMicrosPerRead() > 0 ? ours.cpuMicrosPerRead() / theirs.cpuMicrosPerRead() : 0;
            goalsMet = goalsMet && rateRatio >= 1.0 && cpuRatio <= 1.0;
            std::printf("%-14s %4u | %10.0f %10.0f %5.2fx | %9.1f %9.1f %5.2fx\n", c.name, count,
                        ours.readsPerSecond(), theirs.readsPerSecond(), rateRatio, ours.cpuMicrosPerRead(),
                        theirs.cpuMicrosPerRead(), cpuRatio);
            std::fflush(stdout);
        }
    }
    std::printf("load average after: %s\n", loadAverage().c_str());
    std::printf("goals (reads/s >= 1.0x and CPU per read <= 1.0x of libmodbus in every row): %s\n",
                goalsMet ? "met" : "NOT met");
    return failed ? 1 : 0;
}
