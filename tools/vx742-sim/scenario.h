// A repeating demonstration timeline of disturbances: overload, over-voltage and loss of a phase.
#pragma once

#include <array>

namespace vxsim {

struct Disturbance {
    double loadFactor = 0.0; // added to the load, as a share of the rated power
    std::array<double, 3> voltsScale{1.0, 1.0, 1.0};
};

// One cycle, in model seconds:
//   20-50   load above the additional, then the main threshold (the relay trips after t1n)
//   60-75   over-voltage on all phases
//   110-125 phase C lost
constexpr double kScenarioPeriod = 150.0;

Disturbance scenarioAt(double seconds);

} // namespace vxsim
