// The device's setting parameters: register, permitted range and factory value, by firmware version.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vxsim {

struct ParameterLimits {
    std::uint16_t reg = 0;
    std::uint16_t min = 0;
    std::uint16_t max = 0;
    std::uint16_t factory = 0;
};

// Registers 150-203 for every firmware, 239 from firmware 14 on; register 200 holds the firmware itself.
std::vector<ParameterLimits> parameterTable(int firmware);

std::optional<ParameterLimits> findParameter(const std::vector<ParameterLimits>& table, std::uint16_t reg);

// Register values the simulator starts with instead of the factory ones, so that a fresh dashboard shows
// bars, thresholds and usable relay buttons. Each is inside its range for every firmware.
struct DemoValue {
    std::uint16_t reg;
    std::uint16_t value;
};
const std::vector<DemoValue>& demoValues();

} // namespace vxsim
