// The simulated VX-742: its register map, setting parameters, load relay, protections, alarm word and
// alarm log, and the measurements that change over (model) time.
#pragma once

#include "electrical.h"
#include "parameter_table.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

namespace vxsim {

struct DeviceConfig {
    int type = 5;
    int firmware = 14;
    bool factoryValues = false; // start with the catalogue's factory values instead of the demo ones
    bool scenario = false;
    double speed = 1.0; // model seconds per real second
    std::uint32_t seed = 0;
    // Registers that answer exception 2 as if the register map had a hole there.
    std::vector<std::uint16_t> gaps;
};

// Modbus exception codes the device answers with.
enum : std::uint8_t {
    kIllegalFunction = 1,
    kIllegalAddress = 2,
    kIllegalValue = 3,
    kDeviceFailure = 4,
};

class Device {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Device(const DeviceConfig& config, Clock::time_point start = Clock::now());

    // Modbus access: 0 on success, otherwise the exception code to answer with.
    std::uint8_t readRegisters(std::uint16_t start, std::uint16_t count, std::vector<std::uint16_t>& values);
    std::uint8_t writeRegister(std::uint16_t reg, std::uint16_t value);
    std::uint8_t writeRegisters(std::uint16_t start, const std::vector<std::uint16_t>& values);

    // Control access. Setting a register that the model keeps computing pins it at the value given
    // until it is released; any register set this way becomes readable.
    void setRegister(std::uint16_t reg, std::uint16_t value);
    void releaseRegister(std::uint16_t reg);
    std::uint16_t registerValue(std::uint16_t reg) const;
    void setAlarm(int bit, bool on);
    void setScenario(bool on);

    // Moves the model on to the given instant: measurements, protections, relay timers, scenario.
    void advance(Clock::time_point now);

  private:
    static constexpr std::uint16_t kIdleTimer = 0xFFFF; // shown by a master as "no countdown running"

    bool isComputed(std::uint16_t reg) const;
    std::uint8_t checkWrite(std::uint16_t reg, std::uint16_t value) const;
    void applyWrite(std::uint16_t reg, std::uint16_t value);
    void loadParameters(bool factory);
    void prefillAlarmLog();

    void put(std::uint16_t reg, std::uint16_t value);
    void putLowWordFirst(std::uint16_t reg, std::uint32_t value);
    void putHighWordFirst(std::uint16_t reg, std::uint32_t value);
    std::uint32_t alarmWord() const;
    void setAlarmWord(std::uint32_t word);
    std::uint32_t minutesSinceSwitchOn() const;
    std::uint16_t alarmValue(int bit) const;
    void raiseAlarm(int bit);
    void clearAlarm(int bit);

    SupplyState supplyAt(double seconds);
    void updateMeasurements(double dt);
    void updateProtections(double dt);
    void updateStatus();
    void switchRelay(bool on);

    mutable std::mutex mutex_;
    DeviceConfig config_;
    std::vector<ParameterLimits> parameters_;
    std::array<std::uint16_t, 65536> regs_{};
    std::bitset<65536> present_;
    std::bitset<65536> pinned_;

    std::mt19937 random_;
    Clock::time_point lastAdvance_;
    double modelSeconds_ = 0.0;
    double scenarioStart_ = 0.0;
    bool scenario_ = false;

    Readings readings_;
    std::array<double, 3> energyKwh_{1234.5, 1187.2, 1210.9};
    std::array<double, 3> meanCurrent_{}; // 0.1 A
    std::array<double, 3> largestMean_{};
    std::uint32_t conditions_ = 0; // protection conditions seen at the last step

    bool relayOn_ = true;
    double tripLeft_ = -1.0; // seconds; negative = not counting
    double waitLeft_ = -1.0;
    double reclosingLeft_ = -1.0;
};

} // namespace vxsim
