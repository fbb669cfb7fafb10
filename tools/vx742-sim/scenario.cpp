/*
 * Folds the time into one period and picks the disturbance by half-open windows, so 170 s gives
 * the same result as 20 s.
 */
#include "scenario.h"

#include <cmath>

namespace vxsim {

Disturbance scenarioAt(double seconds) {
    const double t = std::fmod(seconds, kScenarioPeriod);
    Disturbance d;
    if (t >= 20 && t < 25)
        d.loadFactor = 0.30; // about 95 % of the rated power
    else if (t >= 25 && t < 50)
        d.loadFactor = 0.55; // about 120 %
    if (t >= 60 && t < 75)
        d.voltsScale = {1.07, 1.07, 1.07};
    if (t >= 110 && t < 125)
        d.voltsScale[2] = 0.0;
    return d;
}

} // namespace vxsim
