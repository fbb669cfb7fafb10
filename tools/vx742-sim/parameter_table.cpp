#include "parameter_table.h"

namespace vxsim {

namespace {

struct Row {
    std::uint16_t reg, min, max, factory;
    // Firmware below 11 has narrower ranges for a few parameters and other factory values for others.
    std::optional<std::uint16_t> oldMax = std::nullopt;
    std::optional<std::uint16_t> oldFactory = std::nullopt;
};

const Row kRows[] = {
    {150, 0, 1, 0},
    {151, 20, 800, 100},
    {152, 5, 700, 10},
    {153, 3, 450, 5},
    {154, 0, 2, 0},
    {155, 50, 150, 110},
    {156, 30, 100, 90},
    {157, 0, 300, 60, 180},
    {158, 1, 60, 5, 30},
    {159, 0, 300, 10, 180},
    {160, 1, 60, 5, 30},
    {161, 3, 100, 30, 50},
    {162, 0, 4, 0, 3},
    {163, 0, 2, 0},
    {164, 0, 300, 5},
    {165, 3, 450, 5},
    {166, 0, 5, 0},
    {167, 8, 90, 20},
    {168, 3, 6000, 100},
    {169, 0, 2, 0, std::nullopt, 2},
    {170, 3, 50, 5},
    {171, 3, 20, 10},
    {172, 0, 2, 0, std::nullopt, 2},
    {173, 270, 415, 320},
    {174, 5, 30, 10},
    {175, 0, 2, 0, std::nullopt, 2},
    {176, 330, 475, 415},
    {177, 1, 10, 2},
    {178, 0, 2, 0, std::nullopt, 2},
    {179, 15, 120, 35},
    {180, 1, 30, 5},
    {181, 0, 2, 0, std::nullopt, 2},
    {182, 0, 2, 0, std::nullopt, 1},
    {183, 0, 900, 5},
    {184, 0, 1, 1},
    {185, 0, 2, 1},
    {186, 0, 3, 0},
    {187, 10, 600, 60},
    {188, 0, 1, 1},
    {189, 0, 2, 1},
    {190, 0, 1, 1},
    {191, 0, 999, 0},
    {192, 0, 9, 0},
    {193, 0, 999, 857},
    {194, 0, 1, 0},
    {195, 1, 247, 1},
    {196, 0, 1, 0},
    {197, 0, 3, 0},
    {198, 0, 120, 0},
    {199, 0, 2, 0},
    {200, 0, 0, 0}, // firmware version, filled in per device
    {201, 0, 2, 0},
    {202, 0, 4, 0},
    {203, 0, 1, 0},
};

constexpr std::uint16_t kFirmwareRegister = 200;
constexpr std::uint16_t kEnergyResetRegister = 239;

} // namespace

std::vector<ParameterLimits> parameterTable(int firmware) {
    std::vector<ParameterLimits> table;
    const bool old = firmware < 11;
    for (const Row& row : kRows) {
        ParameterLimits p{row.reg, row.min, row.max, row.factory};
        if (old && row.oldMax)
            p.max = *row.oldMax;
        if (old && row.oldFactory)
            p.factory = *row.oldFactory;
        if (row.reg == kFirmwareRegister) {
            const auto v = static_cast<std::uint16_t>(firmware);
            p = {row.reg, v, v, v};
        }
        table.push_back(p);
    }
    if (firmware >= 14)
        table.push_back({kEnergyResetRegister, 0, 1, 0});
    return table;
}

std::optional<ParameterLimits> findParameter(const std::vector<ParameterLimits>& table, std::uint16_t reg) {
    for (const ParameterLimits& p : table)
        if (p.reg == reg)
            return p;
    return std::nullopt;
}

const std::vector<DemoValue>& demoValues() {
    static const std::vector<DemoValue> values = {
        {152, 16}, // ind: rated current 16 A, so the current bars carry a mark
        {153, 10}, // Pnn: 10 kW rated power; the simulated load runs at about two thirds of it
        {154, 1},  // rPn: thresholds from P1F/P2F, drawn on the power charts
        {157, 10}, // t1n: trip 10 s after the main threshold is exceeded
        {158, 1},  // t1F: load relay stays open 1 min after a trip
        {162, 2},  // rrS: characterizing relay on the additional threshold
        {169, 1},  // i^r: overcurrent protection on
        {184, 0},  // Arr: auto-reclose permitted
        {201, 1},  // dUd: remote relay switching allowed
    };
    return values;
}

} // namespace vxsim
