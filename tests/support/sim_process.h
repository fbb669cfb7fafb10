// Starts the bundled VX-742 simulator for a test and talks to it through its control lines.
#pragma once

// The simulator's tests nearly all wait for what it does; the wait comes with it.
#include "wait_until.h"

#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vxtest {

struct SimOptions {
    enum class Link { Tcp, SerialRtu, SerialAscii } link = Link::Tcp;
    int unit = 1, type = 5, firmware = 14;
    std::vector<std::string> extraArgs; // any other option, e.g. {"--scenario"}
};

class SimProcess {
  public:
    // Starts vx742-sim and waits (deadline 10 s) for its "listening ..." line; throws std::runtime_error
    // when it cannot be started or does not report in time.
    explicit SimProcess(SimOptions opts = {});
    // Sends quit, then SIGTERM and SIGKILL as needed, and reaps the process.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool running() const;
    pid_t pid() const { return pid_; }
    int tcpPort() const { return tcpPort_; }               // Tcp link
    std::string serialPath() const { return serialPath_; } // serial links: the pty the master opens

    // Sends one control line and returns the reply line, or "error ..." when the simulator did not
    // answer within 10 s.
    std::string command(const std::string& line);
    int get(int reg);             // "get REG"; throws std::runtime_error on anything but "value N"
    void set(int reg, int value); // "set REG VALUE"; throws std::runtime_error unless the reply is ok

  private:
    bool readLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    void stopProcess();

    pid_t pid_ = -1;
    int toSim_ = -1;   // the simulator's stdin
    int fromSim_ = -1; // the simulator's stdout
    std::string buffered_;
    int tcpPort_ = 0;
    std::string serialPath_;
    std::mutex commandMutex_;
    mutable bool exited_ = false;
};

// The simulator to start: $VX742_SIM when set, otherwise the one this build made.
std::string simulatorPath();

// "Tcp", "Rtu" or "Ascii": one spelling of the link in the names of parameterised tests.
std::string linkLabel(SimOptions::Link link);

} // namespace vxtest
