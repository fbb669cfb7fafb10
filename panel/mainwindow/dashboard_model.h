#pragma once
// What the dashboard shows, computed from one look at the measurement snapshot. Kept free of widgets
// so that every rule (ranges, limits, thresholds, status decoding) can be checked without a screen;
// the main window only applies the result to its controls.
#include "core/strings/string_id.h"
#include "session/poll_table.h"
#include "session/session.h"

#include <QString>
#include <array>
#include <cstdint>

// One bar gauge: range, position and limit marks (0 = no such mark).
struct BarView {
    int minimum = 0;
    int maximum = 0;
    int pos = 0;
    int lower = 0;
    int upper = 0;
    bool operator==(const BarView&) const = default;
};

// A value label: its text and whether its unit is drawn.
struct LabelView {
    QString text;
    bool hideUnit = false;
    bool operator==(const LabelView&) const = default;
};

// A power chart: maximum, line values (hundredths of kW), which lines are drawn, thresholds.
struct ChartView {
    int maximum = 0;
    std::array<int, 3> lines{};
    std::array<bool, 3> lineActive{true, true, true};
    std::array<int, 3> thresholds{};
    bool operator==(const ChartView&) const = default;
};

struct DashboardInput {
    std::array<std::uint32_t, kPollCount> v{}; // snapshot values as the dashboard uses them
    std::uint32_t firmware = 0;
    bool connected = false;
    bool linkLost = false;
    std::array<int, 3> chosen{3, 4, 5};  // selections of the three quantity lists
    std::array<float, 3> accumulators{}; // panel's own kVA*h, kW*h, kvar*h
};

struct DashboardView {
    // lamps
    bool loadRelayOn = false;
    bool faultOn = false;
    bool faultBlink = false;
    bool functionalOn = false;
    int functionalMode = -1;
    bool mmspOn = false;
    bool arPermitted = false;
    // the alarm list's input
    std::uint32_t alarmWord = 0;
    bool alarmScaling = false;
    // power group
    std::array<BarView, 3> powerBars;     // full, active, reactive
    std::array<LabelView, 3> powerLabels; // full, active, reactive
    std::array<LabelView, 3> chosenLabels;
    std::array<LabelView, 3> cosLabels;
    // times group: auto-reclose, time before trip, waiting time
    BarView arBar;
    std::array<LabelView, 3> timeLabels;
    // currents group
    std::array<BarView, 3> currentBars;
    std::array<LabelView, 3> currentLabels;
    LabelView zeroSeqCurrent, negSeqCurrent;
    std::array<LabelView, 3> meanCurrents, maxCurrents;
    LabelView meanCurrentTime;
    // voltages group
    std::array<BarView, 3> lineVoltageBars;
    std::array<LabelView, 3> lineVoltages;
    std::array<LabelView, 3> phaseVoltages; // A, B, C
    LabelView posSeqVoltage, negSeqVoltage, zeroSeqVoltage;
    LabelView frequency;
    // charts: total power and phase powers
    ChartView totalChart;
    ChartView phaseChart;
    // remote relay buttons and the remote-switch icon
    RemoteControl remote{false, false, false};
};

// Per-phase powers from phase voltage (V), current (0.1 A) and cos phi (0.001).
struct PhasePower {
    float active;   // kW
    float reactive; // kvar
    float full;     // kVA
};
PhasePower phasePower(std::uint32_t voltage, std::uint32_t current, std::uint32_t cosPhi);

DashboardView computeDashboard(const DashboardInput& in);

// The energy the panel counts itself, added once per second while connected.
void accumulateEnergy(std::array<float, 3>& accumulators, std::uint32_t sSum, std::uint32_t pSum,
                      std::uint32_t qSum);

// Unit of a choice of the quantity lists (Str::Empty when none).
Str::Id chosenQuantityUnit(int index);
// Text of list entry 0..14 (Str::Empty past them).
Str::Id chosenQuantityText(int index);
