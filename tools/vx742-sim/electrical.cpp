/*
 * Computes one set of device readings from a simulated three-phase supply. measure builds a
 * voltage and a current phasor per phase, rounds the inputs to register units and derives the
 * powers from those rounded numbers. The unrounded phasors then give the line voltages and,
 * through symmetricalComponents, the sequence values. Nothing is kept between calls.
 */
#include "electrical.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace vxsim {

namespace {

using Phasor = std::complex<double>;

// Saturates instead of wrapping: 70000 gives 65535, where a bare cast would give 4464, and a
// negative value gives 0.
std::uint16_t toRegister(double value) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

std::uint32_t toWide(double value) {
    return static_cast<std::uint32_t>(std::max(0L, std::lround(value)));
}

struct Sequence {
    double zero, positive, negative;
};

// Multiplying by a turns a phasor by 120 degrees, so equal phases at 0, -120 and -240 degrees line
// up in the positive sum: 230 V each gives positive 230, zero 0 and negative 0.
Sequence symmetricalComponents(const std::array<Phasor, 3>& p) {
    const Phasor a = std::polar(1.0, 2.0 * std::numbers::pi / 3.0);
    return {std::abs(p[0] + p[1] + p[2]) / 3.0, std::abs(p[0] + a * p[1] + a * a * p[2]) / 3.0,
            std::abs(p[0] + a * a * p[1] + a * p[2]) / 3.0};
}

} // namespace

Readings measure(const SupplyState& s) {
    Readings r;
    std::array<Phasor, 3> volts, amps;
    for (int i = 0; i < 3; ++i) {
        const double angle = -2.0 * std::numbers::pi / 3.0 * i;
        const double cosPhi = std::clamp(s.cosPhi[i], 0.0, 1.0);
        volts[i] = std::polar(s.phaseVolts[i], angle);
        amps[i] = std::polar(s.phaseAmps[i], angle - std::acos(cosPhi));

        r.phaseVolts[i] = toRegister(s.phaseVolts[i]);
        r.current[i] = toRegister(s.phaseAmps[i] * 10.0);
        r.cosPhi[i] = toRegister(cosPhi * 1000.0);

        // U [V] * I [0.1 A] / 10 = VA; in 0.01 kVA that is U * I / 100.
        const double apparent = r.phaseVolts[i] * double(r.current[i]) / 100.0;
        const double c = r.cosPhi[i] / 1000.0;
        const double active = apparent * c;
        const double reactive = apparent * std::sqrt(std::max(0.0, 1.0 - c * c));
        r.phaseActive[i] = toWide(active);
        // Adds the value already rounded for the phase, so the total equals the sum of the
        // phaseActive registers.
        r.active += toWide(active);
        r.reactive += toWide(reactive);
    }
    r.apparent = toWide(std::hypot(double(r.active), double(r.reactive)));
    for (int i = 0; i < 3; ++i)
        r.lineVolts[i] = toRegister(std::abs(volts[i] - volts[(i + 1) % 3]));

    const Sequence v = symmetricalComponents(volts);
    const Sequence c = symmetricalComponents(amps);
    r.zeroVolts = toRegister(v.zero);
    r.positiveVolts = toRegister(v.positive);
    r.negativeVolts = toRegister(v.negative);
    r.zeroCurrent = toRegister(c.zero * 10.0);
    r.negativeCurrent = toRegister(c.negative * 10.0);
    r.frequency = toRegister(s.hertz * 10.0);
    return r;
}

} // namespace vxsim
