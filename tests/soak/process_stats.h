#pragma once
// The soak's own resident memory and threads, from /proc/self.
#include <cstdint>

struct ProcessStats {
    std::uint64_t residentKb = 0; // VmRSS
    unsigned threads = 0;         // all threads
    // Without the workers of Qt's global thread pool, which come and go on their own (an idle worker
    // ends after 30 s), so that what is left says whether the program leaves threads behind.
    unsigned ownThreads = 0;
};

ProcessStats currentProcessStats();
