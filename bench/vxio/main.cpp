// Reads one holding register as fast as a master can, over TCP loopback from an in-process libmodbus
// slave: first through vxio, then through libmodbus's own master, alternating for a few rounds.
// Rounds alternate so that both masters meet the same machine load; the medians are compared.
//   vxio_bench [seconds per round, default 0.5] [rounds, default 7] [only: vxio or libmodbus, to profile one]
#include "modbus_slave.h"
#include "vxio.h"

#include <modbus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRegister = 0;
constexpr int kWarmUpRequests = 500;

// Runs reads until the time is up; returns reads per second, or 0 if one failed.
double readsPerSecond(const std::function<bool()>& readOnce, double seconds) {
    for (int i = 0; i < kWarmUpRequests; ++i)
        if (!readOnce())
            return 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long reads = 0;
    while (Clock::now() < end) {
        for (int i = 0; i < 100; ++i) // keep the clock out of the figure
            if (!readOnce())
                return 0;
        reads += 100;
    }
    return reads / std::chrono::duration<double>(Clock::now() - start).count();
}

double vxioRound(std::uint16_t port, double seconds) {
    if (TCP_Open(u"127.0.0.1", port) != IO_OK) {
        std::fprintf(stderr, "vxio cannot connect\n");
        return 0;
    }
    DLL_SetIOTimeout(1000);
    unsigned char data[8];
    const double rate = readsPerSecond(
        [&] { return MODBUS_Read03(vxtest::ModbusSlave::kUnit, kRegister, 1, data, sizeof data) == 2; },
        seconds);
    TCP_Close();
    return rate;
}

double libmodbusRound(std::uint16_t port, double seconds) {
    modbus_t* master = modbus_new_tcp("127.0.0.1", port);
    if (!master || modbus_connect(master) != 0) {
        std::fprintf(stderr, "libmodbus cannot connect\n");
        modbus_free(master);
        return 0;
    }
    modbus_set_slave(master, vxtest::ModbusSlave::kUnit);
    std::uint16_t value = 0;
    const double rate =
        readsPerSecond([&] { return modbus_read_registers(master, kRegister, 1, &value) == 1; }, seconds);
    modbus_close(master);
    modbus_free(master);
    return rate;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string only = argc > 3 ? argv[3] : "";
    vxtest::ModbusSlave slave(vxtest::SlaveLink::Tcp);
    if (!only.empty()) {
        const double rate = only == "vxio" ? vxioRound(slave.tcpPort(), seconds * rounds)
                                           : libmodbusRound(slave.tcpPort(), seconds * rounds);
        std::printf("%s %.0f req/s\n", only.c_str(), rate);
        return rate > 0 ? 0 : 1;
    }

    std::vector<double> vxio, libmodbus;
    for (int round = 0; round < rounds; ++round) {
        vxio.push_back(vxioRound(slave.tcpPort(), seconds));
        libmodbus.push_back(libmodbusRound(slave.tcpPort(), seconds));
        std::printf("round %d: vxio %.0f req/s, libmodbus %.0f req/s\n", round + 1, vxio.back(),
                    libmodbus.back());
    }
    const double ours = median(vxio);
    const double theirs = median(libmodbus);
    if (ours <= 0 || theirs <= 0)
        return 1;
    std::printf("vxio %.0f req/s, libmodbus %.0f req/s, ratio %.2f\n", ours, theirs, ours / theirs);
    return 0;
}
