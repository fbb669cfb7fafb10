// A Modbus master nobody here wrote (mbpoll) reads the simulator over TCP and RTU on a pseudo-terminal.
#include "sim_process.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>

namespace {

using vxtest::SimOptions;
using vxtest::SimProcess;

// exitCode stays -1 when the command could not be started, and is also -1 when it was ended by a
// signal.
struct MbpollResult {
    int exitCode = -1;
    std::string output;
    std::map<int, long> values; // reference -> value, from lines like "[122]: 	1201784"
};

MbpollResult runMbpoll(const SimProcess& sim, SimOptions::Link link, const std::string& args) {
    // Polls once (-1), counts references from 0 (-0) and waits up to 2 seconds for an answer (-o
    // 2). The outer timeout ends a run that hangs, and options in args come later, so a test can
    // give its own -o.
    std::string command = "timeout 30 " MBPOLL_PATH " -1 -0 -o 2 " + args;
    if (link == SimOptions::Link::Tcp)
        command += " -m tcp -p " + std::to_string(sim.tcpPort()) + " 127.0.0.1";
    else
        command += " -m rtu -b 19200 -P none " + sim.serialPath();
    // Error messages go to the same pipe, so a failed check can print them.
    command += " 2>&1";

    MbpollResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 512> line;
    // A line such as "[122]: 1201784" gives reference 122 and value 1201784. Lines of another form
    // stay in output only.
    const std::regex value(R"(^\[(\d+)\]:\s+(-?\d+))");
    while (std::fgets(line.data(), line.size(), pipe)) {
        result.output += line.data();
        std::cmatch m;
        if (std::regex_search(line.data(), m, value))
            result.values[std::stoi(m[1])] = std::stol(m[2]);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

class MbpollReads : public testing::TestWithParam<SimOptions::Link> {};

TEST_P(MbpollReads, IdentificationAndLowWordFirst32BitValue) {
    SimProcess sim({GetParam(), 1, 5, 17, {}});

    const MbpollResult id = runMbpoll(sim, GetParam(), "-a 1 -r 0 -c 2");
    // Ends the test on a failed run, because values.at throws when the reference is missing.
    ASSERT_EQ(id.exitCode, 0) << id.output;
    EXPECT_EQ(id.values.at(0), 5);
    EXPECT_EQ(id.values.at(1), 17);

    // Total active power, pinned to a value whose words differ: 0x0012'5678 sent as 5678, 0012.
    sim.set(122, 0x5678);
    sim.set(123, 0x0012);
    // The int type joins two registers with the low word first: 0x0012 * 65536 + 0x5678 = 1201784,
    // which is 0x125678. Swapped words would give 0x56780012.
    const MbpollResult power = runMbpoll(sim, GetParam(), "-a 1 -r 122 -t 4:int");
    ASSERT_EQ(power.exitCode, 0) << power.output;
    EXPECT_EQ(power.values.at(122), 0x125678);

    // A request for another unit goes unanswered.
    const MbpollResult other = runMbpoll(sim, GetParam(), "-a 2 -r 0 -o 0.3");
    // Both checks are needed: the run must fail, and no value line may have been printed before it
    // did.
    EXPECT_NE(other.exitCode, 0) << other.output;
    EXPECT_TRUE(other.values.empty());
}

INSTANTIATE_TEST_SUITE_P(Links, MbpollReads,
                         testing::Values(SimOptions::Link::Tcp, SimOptions::Link::SerialRtu),
                         [](const auto& info) { return vxtest::linkLabel(info.param); });

} // namespace
