#pragma once
// The soak's own resident memory and thread count, from /proc/self/status.
#include <cstdint>

struct ProcessStats {
    std::uint64_t residentKb = 0; // VmRSS
    unsigned threads = 0;         // Threads
};

ProcessStats currentProcessStats();
