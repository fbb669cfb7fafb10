// Reads measured against the wall clock and this process's CPU, shared by the vxio benches (the peer runs
// in another process or thread, so the CPU counted is the master's).
#pragma once

#include <sys/resource.h>

namespace vxbench {

struct Figures {
    long reads = 0; // 0: a read failed
    double wallSeconds = 0;
    double cpuSeconds = 0;

    double readsPerSecond() const { return wallSeconds > 0 ? double(reads) / wallSeconds : 0; }
    double cpuMicrosPerRead() const { return reads > 0 ? cpuSeconds / double(reads) * 1e6 : 0; }
    Figures& operator+=(const Figures& more) {
        reads += more.reads;
        wallSeconds += more.wallSeconds;
        cpuSeconds += more.cpuSeconds;
        return *this;
    }
};

inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace vxbench
