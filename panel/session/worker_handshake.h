#pragma once
// Start handshake of a worker thread: the thread sets its alive flag to 1 once it runs; the starter
// gives it a fixed time to do so. The wait ends early as soon as the flag is seen.
#include <atomic>
#include <chrono>
#include <cstdint>

inline constexpr std::chrono::milliseconds kWorkerStartWait{200};

// True when `alive` reads 1 within `limit`.
bool waitUntilAlive(const std::atomic<std::uint32_t>& alive,
                    std::chrono::milliseconds limit = kWorkerStartWait);
