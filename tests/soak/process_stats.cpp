/*
 * Takes a snapshot of this process from /proc/self: the resident size from the status file, and
 * the threads by counting task entries and comparing their names.
 */
#include "process_stats.h"

#include <filesystem>
#include <fstream>
#include <string>

ProcessStats currentProcessStats() {
    ProcessStats stats;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> stats.residentKb;
        // Skips the rest of the line, so that the next word read is a key again.
        std::getline(status, key);
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++stats.threads;
        stats.ownThreads += name == "Thread (pooled)" ? 0 : 1;
    }
    return stats;
}
