// What a failed serial request costs: the time from one read to the next when the device on a
// pseudo-terminal stays silent, so that every read times out and the next one first waits for a late
// answer that never comes. Measured at two time-outs, on a fresh line and on one whose device has once
// answered late (which makes later requests wait longer).
//
//   vxio_settle_bench [--reads N]
#include "bench_options.h"
#include "test_links.h"
#include "vxio.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kRtuRequestSize = 8;
const std::uint8_t kAnswer[] = {0x01, 0x03, 0x02, 0x00, 0x05, 0x78, 0x47}; // register value 5

// Plays the device: answers the first request `lateness` late when asked to, then never again.
class SilentDevice {
  public:
    SilentDevice(int fd, std::chrono::milliseconds lateness) : fd_(fd), lateness_(lateness) {
        thread_ = std::thread([this] { run(); });
    }
    ~SilentDevice() {
        stop_ = true;
        thread_.join();
    }
    SilentDevice(const SilentDevice&) = delete;
    SilentDevice& operator=(const SilentDevice&) = delete;

  private:
    void run() {
        std::size_t heard = 0;
        bool answered = lateness_.count() == 0;
        std::uint8_t sink[256];
        while (!stop_) {
            pollfd readable{fd_, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(fd_, sink, sizeof sink);
            if (n <= 0)
                continue;
            heard += static_cast<std::size_t>(n);
            if (!answered && heard >= kRtuRequestSize) {
                answered = true;
                std::this_thread::sleep_for(lateness_);
                if (::write(fd_, kAnswer, sizeof kAnswer) < 0)
                    return;
            }
        }
    }

    int fd_;
    std::chrono::milliseconds lateness_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool readFails() {
    unsigned char data[4];
    return MODBUS_Read03(1, 0, 1, data, sizeof data) <= 0;
}

// Milliseconds from one failed read to the next, averaged over `reads`, after a few reads that let the
// line learn what the device did.
double failedReadMilliseconds(unsigned timeout, std::chrono::milliseconds lateness, int reads) {
    vxtest::PtyPair pty;
    SilentDevice device(pty.deviceSide(), lateness);
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(timeout);
    if (COM_Open(pty.name().c_str()) != IO_OK || COM_Setup(1, 3, 0, 0) != IO_OK)
        return -1;
    const int learning = lateness.count() > 0 ? 3 : 1;
    for (int i = 0; i < learning; ++i)
        readFails();
    const auto start = Clock::now();
    bool allFailed = true;
    for (int i = 0; i < reads; ++i)
        allFailed = readFails() && allFailed;
    // The last read's wait is paid by the one after it.
    allFailed = readFails() && allFailed;
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    COM_Close();
    return allFailed ? elapsed / (reads + 1) : -1;
}

} // namespace

int main(int argc, char** argv) {
    int reads = 4;
    if (const auto status = vxbench::endingStatus(vxbench::parseOptions(
            argc, argv,
            "What a failed RTU read to a silent device costs over a pseudo-terminal, at\n"
            "time-outs of 100 and 1000 ms, on a fresh line and after a late answer.",
            {{"reads", "N", "failed reads per figure (default 4)", vxbench::intValue(reads, 1, 10000)}})))
        return *status;
    struct Row {
        unsigned timeout;
        std::chrono::milliseconds lateness;
    };
    const Row rows[] = {{100, std::chrono::milliseconds(0)},
                        {100, std::chrono::milliseconds(400)},
                        {1000, std::chrono::milliseconds(0)},
                        {1000, std::chrono::milliseconds(2000)}};
    std::printf("failed RTU read to a silent device over a pseudo-terminal, 19200 bit/s, %d reads each\n",
                reads);
    std::printf("%10s  %22s  %16s  %12s\n", "time-out", "late answer seen", "ms per failure", "time-outs");
    for (const Row& row : rows) {
        const double ms = failedReadMilliseconds(row.timeout, row.lateness, reads);
        char seen[32];
        if (row.lateness.count() == 0)
            std::snprintf(seen, sizeof seen, "none");
        else
            std::snprintf(seen, sizeof seen, "%lld ms", static_cast<long long>(row.lateness.count()));
        if (ms < 0)
            std::printf("%7u ms  %22s  %16s\n", row.timeout, seen, "(a read did not fail)");
        else
            std::printf("%7u ms  %22s  %16.1f  %12.2f\n", row.timeout, seen, ms, ms / row.timeout);
    }
    return 0;
}
