/*
 * Converts one snapshot of device words into the texts, bar ranges and chart limits of the
 * dashboard, keeping nothing between calls. The main computation works on its own copy of the
 * snapshot and zeroes it when the link is lost, so the gauges fall to zero while the fault lamp
 * and the alarm word report the loss. Small helpers clamp the conversions to int. The index 0 to
 * 14 of a quantity list has to mean the same in the unit, text and value selections.
 */
#include "mainwindow/dashboard_model.h"

#include "core/language.h"

#include <QtGlobal>
#include <cmath>
#include <limits>

namespace {

// Device words can be anything (a misconfigured or faulty relay); keep every conversion defined.
int truncToInt(double x) {
    // NaN is the only value that differs from itself; converting it to int would be undefined.
    if (!(x == x))
        return 0;
    // The limits are compared as doubles before the cast, because casting an out-of-range value is
    // undefined: 3e9 gives 2147483647.
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::trunc(x));
}

int clampToInt(std::uint64_t x) {
    return x > std::uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(x);
}

LabelView fixed1(double x) {
    return {QString::asprintf("%.1f", x), false};
}
LabelView integer(std::uint32_t x) {
    return {QString::asprintf("%d", int(x)), false};
}

// Times above the device's limit mean "no timer running": shown as the word "not" without unit.
struct TimeShown {
    LabelView label;
    int barPos;
};
TimeShown timeValue(std::uint32_t value, std::uint32_t limit) {
    // The limit itself still counts as a running timer: with 1950, a reading of 1950 is shown,
    // while 1951 gives the word and an empty bar.
    if (value > limit)
        return {{S(Str::NoValue), true}, 0};
    return {integer(value), clampToInt(value)};
}

} // namespace

// Example: 220 V, 50 (5.0 A) and 800 (0.800) give 1100 VA apparent. Active is 1100 * 0.8 / 1000 =
// 0.88 kW; the sine is sqrt(1000000 - 640000) = 600, so reactive is 0.66 kvar, and full comes out
// as 1.1 kVA.
PhasePower phasePower(std::uint32_t voltage, std::uint32_t current, std::uint32_t cosPhi) {
    const float u = float(voltage);
    const float i = float(current);
    const float c = float(cosPhi);
    const float apparent = u * i / 10.0f;
    // A power factor reading above 1.000 has no reactive part; the root would be of a negative number.
    const float sine = std::sqrt(std::max(0.0f, 1000000.0f - c * c));
    PhasePower p;
    p.active = apparent * (c / 1000.0f) / 1000.0f;
    p.reactive = apparent * (sine / 1000.0f) / 1000.0f;
    // Built from the two parts, so with a power factor above 1.000 it equals the active power.
    p.full = std::sqrt(p.reactive * p.reactive + p.active * p.active);
    return p;
}

void accumulateEnergy(std::array<float, 3>& acc, std::uint32_t sSum, std::uint32_t pSum, std::uint32_t qSum) {
    acc[0] += float(sSum) / 3600.0f / 100.0f;
    acc[1] += float(pSum) / 3600.0f / 100.0f;
    acc[2] += float(qSum) / 3600.0f / 100.0f;
}

Str::Id chosenQuantityUnit(int index) {
    if (index >= 0 && index <= 2)
        return Str::UnitKva;
    if (index >= 3 && index <= 5)
        return Str::UnitKw;
    if (index >= 6 && index <= 8)
        return Str::UnitKvar;
    if (index == 9)
        return Str::UnitKvaHour;
    if (index == 10)
        return Str::UnitKwHour;
    if (index == 11)
        return Str::UnitKvarHour;
    if (index >= 12 && index <= 14)
        return Str::UnitKwHourPhase;
    return Str::Empty;
}

Str::Id chosenQuantityText(int index) {
    // The order must match the index blocks in chosenQuantityUnit() and in the value selection of
    // computeDashboard().
    static const Str::Id ids[15] = {
        Str::ApparentPowerA, Str::ApparentPowerB,      Str::ApparentPowerC,    Str::ActivePowerA,
        Str::ActivePowerB,   Str::ActivePowerC,        Str::ReactivePowerA,    Str::ReactivePowerB,
        Str::ReactivePowerC, Str::ApparentEnergyTotal, Str::ActiveEnergyTotal, Str::ReactiveEnergyTotal,
        Str::ActiveEnergyA,  Str::ActiveEnergyB,       Str::ActiveEnergyC};
    return index >= 0 && index < 15 ? ids[index] : Str::Empty;
}

DashboardView computeDashboard(const DashboardInput& in) {
    DashboardView out;
    std::array<std::uint32_t, kPollCount> v = in.v;
    if (in.linkLost)
        v.fill(0);
    const auto at = [&v](PollIndex i) { return v[i]; };
    const bool newFirmware = in.firmware >= 11;
    const std::uint32_t st = at(STATUS);

    // lamps and the alarm list's input
    out.loadRelayOn = st & 0x02;
    if (in.linkLost) {
        out.faultOn = true;
        out.faultBlink = true;
        // Bit 31 alone is set, so alarms raised before the loss read as gone off and stay in the
        // list as history.
        out.alarmWord = 0x80000000u;
        out.alarmScaling = false;
        out.functionalOn = false;
        out.functionalMode = -1;
    } else {
        out.faultOn = st & 0x01;
        out.faultBlink = out.faultOn;
        out.alarmWord = at(ALARMS);
        out.alarmScaling = currentScalingActive(at(CT_CFG));
        out.functionalOn = st & 0x04;
        // The mode starts at bit 4 and takes three bits from firmware 11 on, two before: a status
        // of 0x70 gives 7 or 3. Without a connection it is -1.
        out.functionalMode = in.connected ? int((st >> 4) & (newFirmware ? 7u : 3u)) : -1;
    }
    // From firmware 11 on, bit 6 belongs to the mode above, so this lamp is read from bit 7 there.
    out.mmspOn = newFirmware ? (st & 0x80) : (st & 0x40);
    out.arPermitted = st & 0x08;

    // total powers: range up to 120 % of the rated load, mark at the rated load
    const std::uint32_t rated = at(P_Pnn) * 100u;
    const int ratedMark = clampToInt(rated);
    const int powerMax = clampToInt(std::uint64_t(rated) + rated * 20ull / 100ull);
    const PollIndex totals[3] = {S_SUM, P_SUM, Q_SUM};
    for (int k = 0; k < 3; ++k) {
        out.powerBars[k] = {0, powerMax, clampToInt(at(totals[k])), 0, ratedMark};
        out.powerLabels[k] = fixed1(at(totals[k]) / 100.0);
    }

    const PhasePower phases[3] = {phasePower(at(U_A), at(I_A), at(COS_A)),
                                  phasePower(at(U_B), at(I_B), at(COS_B)),
                                  phasePower(at(U_C), at(I_C), at(COS_C))};
    // The power choices come in blocks of three, one per phase: 7 is 7 - 6 = 1, the reactive power
    // of phase B. Choices 12 to 14 count on from EA_A, so those three words must stay neighbours
    // in PollIndex. An index outside 0 to 14 shows 0.0.
    for (int k = 0; k < 3; ++k) {
        const int choice = in.chosen[k];
        float x = 0.0f;
        if (choice >= 0 && choice <= 2)
            x = phases[choice].full;
        else if (choice >= 3 && choice <= 5)
            x = phases[choice - 3].active;
        else if (choice >= 6 && choice <= 8)
            x = phases[choice - 6].reactive;
        else if (choice >= 9 && choice <= 11)
            x = in.accumulators[choice - 9];
        else if (choice >= 12 && choice <= 14)
            x = float(at(PollIndex(EA_A + (choice - 12)))) / 10.0f;
        out.chosenLabels[k] = fixed1(x);
    }

    const PollIndex cosines[3] = {COS_A, COS_B, COS_C};
    for (int k = 0; k < 3; ++k)
        out.cosLabels[k] = {QString::asprintf("%.2f", at(cosines[k]) / 1000.0), false};

    // times: above the limit the device has no timer running
    const std::uint32_t timeLimit = newFirmware ? 3650 : 1950;
    const TimeShown ar = timeValue(at(T_AR), timeLimit);
    out.arBar = {0, clampToInt(at(P_Att)), ar.barPos, 0, 0};
    out.timeLabels[0] = ar.label;
    out.timeLabels[1] = timeValue(at(T_TRIP), timeLimit).label;
    out.timeLabels[2] = timeValue(at(T_WAIT), timeLimit).label;

    // phase currents: scale from the rated load power, or from the load rated current when the
    // overcurrent protection is on and that is larger
    const float ratedCurrent = float(at(P_Pnn)) * 1000.0f / 660.0f * 10.0f;
    double currentMax = 0;
    int currentMark = 0;
    if (at(P_ir) != 0) {
        // The setting is brought to tenths too. With a rated load of 250, a setting of 400 gives
        // 4000, which exceeds 3788, so the range is 4800; a setting of 300 leaves the range at
        // 4545. The mark follows the setting in both cases.
        const std::uint64_t r = std::uint64_t(at(P_ind)) * 10u;
        currentMark = clampToInt(r);
        if (float(r) > ratedCurrent)
            currentMax = double(r + r * 20u / 100u);
        else
            currentMax = ratedCurrent + ratedCurrent * 20.0f / 100.0f;
    } else {
        currentMax = ratedCurrent + ratedCurrent * 20.0f / 100.0f;
    }
    const int currentRange = std::int16_t(truncToInt(currentMax) & 0xFFFF);
    const PollIndex currents[3] = {I_A, I_B, I_C};
    for (int k = 0; k < 3; ++k) {
        out.currentBars[k] = {0, currentRange, clampToInt(at(currents[k])), 0, currentMark};
        out.currentLabels[k] = fixed1(at(currents[k]) / 10.0);
    }
    out.zeroSeqCurrent = fixed1(at(I_ZERO) / 10.0);
    out.negSeqCurrent = fixed1(at(I_NEG) / 10.0);
    for (int k = 0; k < 3; ++k) {
        // Counts on from phase A, so the mean words of the three phases, and likewise the maximum
        // words, must be consecutive in PollIndex.
        out.meanCurrents[k] = fixed1(at(PollIndex(I_AVG_A + k)) / 10.0);
        out.maxCurrents[k] = fixed1(at(PollIndex(I_MAX_A + k)) / 10.0);
    }
    out.meanCurrentTime = integer(at(P_tSi));

    // voltages
    const PollIndex lineVoltages[3] = {U_AB, U_BC, U_CA};
    for (int k = 0; k < 3; ++k) {
        // The voltage range is fixed at 0 to 500; only the two marks come from the device
        // settings.
        out.lineVoltageBars[k] = {0, 500, clampToInt(at(lineVoltages[k])), clampToInt(at(P_USmin)),
                                  clampToInt(at(P_USmax))};
        out.lineVoltages[k] = integer(at(lineVoltages[k]));
    }
    out.phaseVoltages = {integer(at(U_A)), integer(at(U_B)), integer(at(U_C))};
    out.posSeqVoltage = integer(at(U_POS));
    out.negSeqVoltage = integer(at(U_NEG));
    out.zeroSeqVoltage = integer(at(U_ZERO));
    out.frequency = fixed1(at(FREQ) / 10.0);

    // charts
    const bool reactiveMode = at(P_rrS) == 3;
    out.totalChart.maximum = clampToInt(std::uint64_t(rated) * 2u);
    out.totalChart.lines = {clampToInt(at(P_SUM)), reactiveMode ? clampToInt(at(Q_SUM)) : 0, 0};
    out.totalChart.lineActive = {true, reactiveMode, false};
    // A phase is scaled to a third of the total: rated 25000 gives 50000 for the total chart and
    // 8333 * 2 = 16666 for the phase chart.
    out.phaseChart.maximum = clampToInt(std::uint64_t(rated / 3u) * 2u);
    for (int k = 0; k < 3; ++k)
        out.phaseChart.lines[k] = truncToInt(double(phases[k].active) * 100.0);

    const double t = rated;
    // Percentages of the rated load, in hundredths of kW. For rated 25000 and 80 percent, pct
    // gives 20000, third gives 6666 for one phase, and third12 gives 8000, a fifth more.
    const auto pct = [t](std::uint32_t p) { return truncToInt(t * p / 100.0); };
    const auto third = [t](std::uint32_t p) { return truncToInt(t * p / 300.0); };
    const auto third12 = [t](std::uint32_t p) { return truncToInt(t * p * 1.2 / 300.0); };
    const int reactiveLimit = reactiveMode ? clampToInt(std::uint64_t(at(P_Prn)) * 100u) : 0;
    const std::uint32_t mode = at(P_rPn);
    std::array<int, 3>& thr1 = out.totalChart.thresholds;
    std::array<int, 3>& thr2 = out.phaseChart.thresholds;
    thr1 = {0, 0, 0};
    thr2 = {0, 0, 0};
    // With P_rrS at 2 there are two load steps, P1F and P2F, and P2n on the total chart; otherwise
    // only P1F and the reactive limit. P_rPn selects where the steps appear: 0 on the phase chart,
    // 1 on both charts, 2 on the total chart. Any other mode leaves all thresholds at 0, for which
    // CGraph draws no line.
    if (at(P_rrS) == 2) {
        if (mode == 0) {
            thr1 = {0, 0, pct(at(P_P2n))};
            thr2 = {third(at(P_P1F)), third(at(P_P2F)), 0};
        } else if (mode == 1) {
            thr1 = {pct(at(P_P1F)), pct(at(P_P2F)), pct(at(P_P2n))};
            thr2 = {third12(at(P_P1F)), third12(at(P_P2F)), 0};
        } else if (mode == 2) {
            thr1 = {pct(at(P_P1F)), pct(at(P_P2F)), pct(at(P_P2n))};
        }
    } else {
        if (mode == 0) {
            thr1 = {0, reactiveLimit, 0};
            thr2 = {third(at(P_P1F)), 0, 0};
        } else if (mode == 1) {
            thr1 = {pct(at(P_P1F)), reactiveLimit, 0};
            thr2 = {third12(at(P_P1F)), 0, 0};
        } else if (mode == 2) {
            thr1 = {pct(at(P_P1F)), reactiveLimit, 0};
        }
    }

    out.remote = remoteControl(at(P_dUd), st);
    return out;
}
