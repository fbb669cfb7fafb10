// The line-oriented control language shared by stdin and the control socket: every line gets exactly
// one reply line, "ok", "value N" or "error TEXT".
#pragma once

#include "device.h"
#include "faults.h"

#include <functional>
#include <string>

namespace vxsim {

struct ControlTargets {
    Device& device;
    Faults& faults;
    std::function<void()> dropConnections; // empty on a serial link
};

std::string executeControl(const ControlTargets& targets, const std::string& line);

// The command list, for --help.
extern const char* const kControlHelp;

} // namespace vxsim
