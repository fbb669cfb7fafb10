// Turns the state of a three-phase supply and load into the values the device reports, in its units.
#pragma once

#include <array>
#include <cstdint>

namespace vxsim {

struct SupplyState {
    std::array<double, 3> phaseVolts{}; // V, per phase, 120 degrees apart
    std::array<double, 3> phaseAmps{};  // A
    std::array<double, 3> cosPhi{};     // lagging power factor per phase
    double hertz = 50.0;
};

struct Readings {
    std::array<std::uint16_t, 3> current{};                            // 0.1 A
    std::array<std::uint16_t, 3> phaseVolts{};                         // V
    std::array<std::uint16_t, 3> lineVolts{};                          // V: AB, BC, CA
    std::array<std::uint16_t, 3> cosPhi{};                             // 0.001
    std::array<std::uint32_t, 3> phaseActive{};                        // 0.01 kW
    std::uint32_t apparent = 0;                                        // 0.01 kVA
    std::uint32_t active = 0;                                          // 0.01 kW
    std::uint32_t reactive = 0;                                        // 0.01 kvar
    std::uint16_t zeroCurrent = 0, negativeCurrent = 0;                // 0.1 A
    std::uint16_t positiveVolts = 0, negativeVolts = 0, zeroVolts = 0; // V
    std::uint16_t frequency = 0;                                       // 0.1 Hz
};

// Powers are computed from the rounded register values (U * I * cos phi), so that what a master derives
// from the reported voltages, currents and power factors agrees with the reported powers.
Readings measure(const SupplyState& supply);

} // namespace vxsim
