#include "process_stats.h"

#include <fstream>
#include <string>

ProcessStats currentProcessStats() {
    ProcessStats stats;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> stats.residentKb;
        else if (key == "Threads:")
            status >> stats.threads;
        std::getline(status, key);
    }
    return stats;
}
