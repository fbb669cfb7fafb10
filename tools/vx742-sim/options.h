// Command line of vx742-sim.
#pragma once

#include "device.h"
#include "serial_server.h"

#include <optional>
#include <string>
#include <vector>

namespace vxsim {

struct Options {
    enum class Link { None, Tcp, Serial } link = Link::None;
    std::string tcpAddress = "127.0.0.1";
    int tcpPort = 502;
    std::string serialDevice; // empty = a fresh pseudo-terminal
    std::string pathFile;
    Framing framing = Framing::Rtu;
    LineTiming timing;
    int unit = 1;
    std::vector<int> alsoUnits; // further units the same device answers (serial line)
    DeviceConfig device;
    bool seedGiven = false;
    std::string controlPath;

    // Faults switched on from the start.
    bool silent = false, badChecksum = false, wrongUnit = false, stale = false, drop = false;
    int lateMs = 0, exceptionCode = 0;
    double pauseSeconds = 0;
};

// Parses argv. On failure or --help returns nothing and sets message (help text or error) and exitCode.
std::optional<Options> parseOptions(int argc, char** argv, std::string& message, int& exitCode);

} // namespace vxsim
