/*
 * Simulates the metering and protection side of a Modbus device over one array of 16-bit
 * registers, regs_, which holds settings, measurements, alarms and the alarm log together. On each
 * advance() the elapsed time is scaled to model time; a synthetic supply is then measured into
 * registers, protections compare those readings with the settings to raise alarms and move the
 * relay, and the status word is built last from the result. Modbus writes are checked before they
 * are applied, while control access writes registers directly and can pin computed ones so that
 * the model stops overwriting them. The public entry points take mutex_, and the helpers rely on
 * their caller holding it.
 */
#include "device.h"

#include "scenario.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vxsim {

namespace {

// Register map.
constexpr std::uint16_t kRegType = 0, kRegFirmware = 1;
constexpr std::uint16_t kRegEnergy = 90;   // 3 x 32-bit, 0.1 kWh, low word first
constexpr std::uint16_t kRegMinutes = 98;  // 32-bit, high word first
constexpr std::uint16_t kRegCurrent = 100; // 3 x 0.1 A
constexpr std::uint16_t kRegZeroCurrent = 103;
constexpr std::uint16_t kRegMeanCurrent = 104; // 3 x 0.1 A
constexpr std::uint16_t kRegLargestMean = 107; // 3 x 0.1 A
constexpr std::uint16_t kRegNegativeCurrent = 110;
constexpr std::uint16_t kRegPhaseVolts = 111;                                     // 3 x V
constexpr std::uint16_t kRegLineVolts = 114;                                      // 3 x V
constexpr std::uint16_t kRegSequenceVolts = 117;                                  // positive, negative, zero
constexpr std::uint16_t kRegApparent = 120, kRegActive = 122, kRegReactive = 124; // 32-bit, low word first
constexpr std::uint16_t kRegPhaseActive = 126;                                    // 3 x 32-bit
constexpr std::uint16_t kRegCosPhi = 132;
constexpr std::uint16_t kRegTripTime = 135, kRegReclosingTime = 136, kRegWaitTime = 137;
constexpr std::uint16_t kRegFrequency = 138;
constexpr std::uint16_t kRegNewestLogSlot = 147;
constexpr std::uint16_t kRegRelayCommand = 220, kRegAlarmReset = 221;
// The alarm word takes two registers: bits 0 to 15 at 241 and bits 16 to 31 at 242.
constexpr std::uint16_t kRegStatus = 240, kRegAlarms = 241;
constexpr std::uint16_t kRegLog = 243; // 5 slots of 4: code, value, minutes high, minutes low
constexpr std::uint16_t kRegAlarmValues = 300;

// Parameters the model reads.
constexpr std::uint16_t kParRatedCurrent = 152, kParRatedPower = 153, kParMainThreshold = 155,
                        kParAdditionalThreshold = 156, kParTripDelay = 157, kParOpenMinutes = 158,
                        kParClosureThreshold = 161, kParRelayMode = 162, kParOvercurrentRatio = 167,
                        kParOvercurrentOn = 169, kParMinLineVolts = 173, kParMaxLineVolts = 176,
                        kParImbalanceVolts = 179, kParReclosingTime = 183, kParReclosingProhibited = 184,
                        kParMeanTime = 187, kParMinimalMode = 188, kParFactoryReset = 194,
                        kParRemoteSwitching = 201, kParEnergyReset = 239;

constexpr int kLogSlots = 5;
// Lies above the highest possible alarm bit, 31, so an empty slot can't be mistaken for a logged
// alarm.
constexpr std::uint16_t kLogEmpty = 40;
constexpr std::uint16_t kLogNoValue = 10000;
constexpr std::uint32_t kLogDeviceOff = 5000000;
// Model time starts ten hours after switch-on, which puts the prefilled log entry at minute 60 in
// the past.
constexpr std::uint32_t kMinutesOnAtStart = 600;

// Alarm bits raised by the protections.
enum AlarmBit {
    // Each number serves as the bit in the alarm word and as the code in the log; for alarms with
    // a value it is also the offset from kRegAlarmValues. Renumbering one changes all of these.
    kMainThreshold = 0,
    kAdditionalThreshold = 1,
    kOvercurrent = 2,
    kEarthFault = 3,
    kCurrentWithRelayOff = 4,
    kMinLineVoltage = 6,
    kMaxLineVoltage = 7,
    kPhaseMismatch = 8,
    kLoadOffNoReclosing = 10,
};

// The register holding the value of a raised alarm, or -1.
int alarmValueRegister(int bit) {
    switch (bit) {
    case kMainThreshold:
    case kAdditionalThreshold:
    case kOvercurrent:
    case kEarthFault:
    case kCurrentWithRelayOff:
    case kMinLineVoltage:
    case kMaxLineVoltage:
    case kPhaseMismatch:
        return kRegAlarmValues + bit;
    default:
        return -1;
    }
}

} // namespace

// The order matters. Parameters must be loaded before the first measurement, which scales the load
// by the rated power, and the log must be prefilled before the protections run, since an alarm
// raised there goes into the slot after the newest. The status comes last because it reads the
// relay, the alarms and the readings.
Device::Device(const DeviceConfig& config, Clock::time_point start)
    : config_(config), parameters_(parameterTable(config.firmware)), random_(config.seed),
      lastAdvance_(start), scenario_(config.scenario) {
    auto markPresent = [this](int first, int last) {
        for (int r = first; r <= last; ++r)
            present_.set(r);
    };
    markPresent(kRegType, kRegFirmware);
    markPresent(kRegEnergy, kRegFrequency);
    markPresent(kRegNewestLogSlot, kRegNewestLogSlot);
    markPresent(kRegRelayCommand, kRegAlarmReset);
    markPresent(kRegStatus, kRegLog + 4 * kLogSlots - 1);
    // Covers 300 to 308, as phase mismatch, bit 8, is the highest alarm with a value register.
    markPresent(kRegAlarmValues, kRegAlarmValues + 8);
    for (const ParameterLimits& p : parameters_)
        present_.set(p.reg);
    // Gaps are removed after everything else is marked, so a configured gap wins even over a
    // parameter.
    for (std::uint16_t gap : config.gaps)
        present_.reset(gap);

    regs_[kRegType] = static_cast<std::uint16_t>(config.type);
    regs_[kRegFirmware] = static_cast<std::uint16_t>(config.firmware);
    loadParameters(config.factoryValues);
    regs_[kRegRelayCommand] = 2;
    prefillAlarmLog();
    updateMeasurements(0.0);
    updateProtections(0.0);
    updateStatus();
}

// Factory values are written first in both cases, so every parameter in the table has a value
// before demo values are laid over them.
void Device::loadParameters(bool factory) {
    for (const ParameterLimits& p : parameters_)
        regs_[p.reg] = p.factory;
    if (factory)
        return;
    // A demo value is used only if this firmware's table has the register and its limits admit the
    // value; otherwise the factory value stays.
    for (const DemoValue& d : demoValues())
        if (auto p = findParameter(parameters_, d.reg); p && d.value >= p->min && d.value <= p->max)
            regs_[d.reg] = d.value;
}

void Device::prefillAlarmLog() {
    // Two earlier entries, so that a log report has something to show from the start: an over-voltage
    // an hour after switch-on and an alarm from before the device was last switched on.
    for (int slot = 0; slot < kLogSlots; ++slot)
        regs_[kRegLog + 4 * slot] = kLogEmpty;
    const auto put = [this](int slot, std::uint16_t code, std::uint16_t value, std::uint32_t minutes) {
        const std::uint16_t base = static_cast<std::uint16_t>(kRegLog + 4 * slot);
        regs_[base] = code;
        regs_[base + 1] = value;
        regs_[base + 2] = static_cast<std::uint16_t>(minutes >> 16);
        regs_[base + 3] = static_cast<std::uint16_t>(minutes & 0xFFFF);
    };
    // 5000000 minutes is split into 76 in the high word and 19264 in the low word.
    put(0, kLoadOffNoReclosing, kLogNoValue, kLogDeviceOff);
    put(1, kMaxLineVoltage, 431, 60);
    // The next alarm therefore goes into slot 2, and the two entries here are overwritten only
    // after slots 2 to 4 are used.
    regs_[kRegNewestLogSlot] = 1;
}

// ---- Modbus access -------------------------------------------------------------------------------

std::uint8_t Device::readRegisters(std::uint16_t start, std::uint16_t count,
                                   std::vector<std::uint16_t>& values) {
    std::lock_guard lock(mutex_);
    values.clear();
    // The counter is wider than 16 bits so that a range running past 65535 is refused rather than
    // wrapping to register 0. On an error values may already hold the registers before the bad
    // one, so it is meaningful only when 0 is returned.
    for (unsigned r = start; r < unsigned(start) + count; ++r) {
        if (r > 0xFFFF || !present_.test(r))
            return kIllegalAddress;
        values.push_back(regs_[r]);
    }
    return 0;
}

std::uint8_t Device::writeRegister(std::uint16_t reg, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    if (std::uint8_t error = checkWrite(reg, value))
        return error;
    applyWrite(reg, value);
    return 0;
}

std::uint8_t Device::writeRegisters(std::uint16_t start, const std::vector<std::uint16_t>& values) {
    std::lock_guard lock(mutex_);
    // One value at 65535 gives exactly 0x10000 and is allowed; two values there are refused.
    if (unsigned(start) + values.size() > 0x10000)
        return kIllegalAddress;
    // All or nothing: a refused value leaves every register as it was.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::uint8_t error = checkWrite(static_cast<std::uint16_t>(start + i), values[i]))
            return error;
    // Values are applied in ascending order, so when a batch includes a factory reset, parameters
    // below it fall back to factory values while those above it keep what the batch wrote.
    for (std::size_t i = 0; i < values.size(); ++i)
        applyWrite(static_cast<std::uint16_t>(start + i), values[i]);
    return 0;
}

// Decides without changing anything, which is what lets writeRegisters test a whole batch first.
// Returns 0 or the Modbus exception code.
std::uint8_t Device::checkWrite(std::uint16_t reg, std::uint16_t value) const {
    if (!present_.test(reg))
        return kIllegalAddress;
    // The value is checked before the permission, so writing 1 gives an illegal value even when
    // remote switching is off.
    if (reg == kRegRelayCommand) {
        if (value != 0 && value != 2)
            return kIllegalValue;
        // Remote switching is refused while the device's own setting forbids it.
        return regs_[kParRemoteSwitching] == 0 ? kDeviceFailure : 0;
    }
    if (reg == kRegAlarmReset)
        return value == 1 ? 0 : kIllegalValue;
    // Apart from the two command registers only parameters are writable; a measurement is present
    // for reading but gives an illegal address here.
    const auto p = findParameter(parameters_, reg);
    if (!p)
        return kIllegalAddress;
    return value < p->min || value > p->max ? kIllegalValue : 0;
}

// Expects a value that checkWrite has accepted. Ordinary parameters are just stored; the
// measurements, protections and status pick them up on the next advance().
void Device::applyWrite(std::uint16_t reg, std::uint16_t value) {
    switch (reg) {
    case kRegRelayCommand:
        regs_[reg] = value;
        switchRelay(value == 2);
        updateStatus();
        return;
    case kRegAlarmReset:
        // conditions_ is left alone, so an alarm whose condition still holds is not raised again
        // by the next update.
        setAlarmWord(0);
        updateStatus();
        return;
    case kParFactoryReset:
        if (value == 1)
            loadParameters(true);
        // Reset registers act as triggers: they read back as 0 after a write, and a permitted
        // value other than 1 does nothing. Clearing comes after loadParameters, which writes this
        // register too.
        regs_[reg] = 0;
        return;
    case kParEnergyReset:
        if (value == 1)
            energyKwh_ = {};
        regs_[reg] = 0;
        return;
    default:
        regs_[reg] = value;
    }
}

// ---- Control access ------------------------------------------------------------------------------

bool Device::isComputed(std::uint16_t reg) const {
    // These are the registers the model writes through put(), where a pin takes effect. Alarm and
    // log registers are written directly, so pinning them would not hold a value.
    return (reg >= kRegEnergy && reg <= kRegFrequency) || reg == kRegStatus;
}

// Skips the limits and permissions of checkWrite and makes the register readable even if it was
// configured as a gap. Forcing a measurement changes only what is read back: the protections work
// from readings_, so they don't react to it.
void Device::setRegister(std::uint16_t reg, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    present_.set(reg);
    if (isComputed(reg))
        pinned_.set(reg);
    regs_[reg] = value;
    if (reg == kRegRelayCommand)
        switchRelay(value == 2);
    if (reg == kRegAlarms || reg == kRegAlarms + 1 || reg == kRegRelayCommand)
        updateStatus();
}

void Device::releaseRegister(std::uint16_t reg) {
    std::lock_guard lock(mutex_);
    // The forced value stays in the register until the model next writes it.
    pinned_.reset(reg);
}

std::uint16_t Device::registerValue(std::uint16_t reg) const {
    std::lock_guard lock(mutex_);
    return regs_[reg];
}

// Works on the alarm bit without touching conditions_, so an alarm set by hand stays until it is
// cleared or reset, or until its own condition has come and gone.
void Device::setAlarm(int bit, bool on) {
    std::lock_guard lock(mutex_);
    if (on)
        raiseAlarm(bit);
    else
        clearAlarm(bit);
    updateStatus();
}

void Device::setScenario(bool on) {
    std::lock_guard lock(mutex_);
    scenario_ = on;
    // Switching on restarts the scenario from its beginning, even if it was already running.
    scenarioStart_ = modelSeconds_;
}

// ---- Registers -----------------------------------------------------------------------------------

void Device::put(std::uint16_t reg, std::uint16_t value) {
    if (!pinned_.test(reg))
        regs_[reg] = value;
}

// For example, 70000 is stored as 4464 followed by 1. Each half is pinned on its own, so forcing
// one register leaves the other following the model.
void Device::putLowWordFirst(std::uint16_t reg, std::uint32_t value) {
    put(reg, static_cast<std::uint16_t>(value & 0xFFFF));
    put(reg + 1, static_cast<std::uint16_t>(value >> 16));
}

void Device::putHighWordFirst(std::uint16_t reg, std::uint32_t value) {
    put(reg, static_cast<std::uint16_t>(value >> 16));
    put(reg + 1, static_cast<std::uint16_t>(value & 0xFFFF));
}

std::uint32_t Device::alarmWord() const {
    return regs_[kRegAlarms] | (std::uint32_t(regs_[kRegAlarms + 1]) << 16);
}

void Device::setAlarmWord(std::uint32_t word) {
    regs_[kRegAlarms] = static_cast<std::uint16_t>(word & 0xFFFF);
    regs_[kRegAlarms + 1] = static_cast<std::uint16_t>(word >> 16);
}

std::uint32_t Device::minutesSinceSwitchOn() const {
    return kMinutesOnAtStart + static_cast<std::uint32_t>(modelSeconds_ / 60.0);
}

// ---- Alarms --------------------------------------------------------------------------------------

std::uint16_t Device::alarmValue(int bit) const {
    const Readings& r = readings_;
    const auto [minLine, maxLine] = std::minmax({r.lineVolts[0], r.lineVolts[1], r.lineVolts[2]});
    switch (bit) {
    case kMainThreshold:
    case kAdditionalThreshold:
        // Active power is in 0.01 kW, so 2345 becomes 234, that is 23.4 kW; larger values stop at
        // 65535 instead of wrapping.
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(r.active / 10, 0xFFFF)); // 0.1 kW
    case kOvercurrent:
    case kCurrentWithRelayOff:
        return std::max({r.current[0], r.current[1], r.current[2]});
    case kEarthFault:
        return r.zeroCurrent;
    case kMinLineVoltage:
        return minLine;
    case kMaxLineVoltage:
        return maxLine;
    case kPhaseMismatch:
        return static_cast<std::uint16_t>(maxLine - minLine);
    default:
        return kLogNoValue;
    }
}

// An alarm that is already set is left alone, so its value and log entry keep the moment it was
// first raised and the log does not fill with repeats.
void Device::raiseAlarm(int bit) {
    const std::uint32_t mask = 1u << bit;
    if (alarmWord() & mask)
        return;
    setAlarmWord(alarmWord() | mask);
    const std::uint16_t value = alarmValue(bit);
    if (const int reg = alarmValueRegister(bit); reg >= 0)
        regs_[reg] = value;

    // The log is a ring: after slot 4 comes slot 0, which overwrites the oldest entry. The modulo
    // also keeps the slot in range if the index register was forced to a large value.
    const int slot = (regs_[kRegNewestLogSlot] + 1) % kLogSlots;
    const std::uint16_t base = static_cast<std::uint16_t>(kRegLog + 4 * slot);
    const std::uint32_t minutes = minutesSinceSwitchOn();
    regs_[base] = static_cast<std::uint16_t>(bit);
    regs_[base + 1] = alarmValueRegister(bit) >= 0 ? value : kLogNoValue;
    regs_[base + 2] = static_cast<std::uint16_t>(minutes >> 16);
    regs_[base + 3] = static_cast<std::uint16_t>(minutes & 0xFFFF);
    regs_[kRegNewestLogSlot] = static_cast<std::uint16_t>(slot);
}

// Clears only the bit; the log entry and the value register stay as a record.
void Device::clearAlarm(int bit) {
    setAlarmWord(alarmWord() & ~(1u << bit));
}

// ---- Model ---------------------------------------------------------------------------------------

void Device::advance(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const double realSeconds = std::chrono::duration<double>(now - lastAdvance_).count();
    // Stored before the early return, so if the clock steps back the next interval is counted from
    // the new time.
    lastAdvance_ = now;
    if (realSeconds <= 0.0)
        return;
    // At a speed of 60, one real second advances the model by one minute.
    const double dt = realSeconds * config_.speed;
    modelSeconds_ += dt;
    updateMeasurements(dt);
    updateProtections(dt);
    updateStatus();
}

// Builds the supply for model time t from slow sine waves plus noise. The noise comes from the
// seeded generator, so adding, removing or reordering draws changes every later reading for a
// given seed.
SupplyState Device::supplyAt(double t) {
    std::normal_distribution<double> noise(0.0, 1.0);
    const Disturbance d = scenario_ ? scenarioAt(t - scenarioStart_) : Disturbance{};
    const double twoPi = 2.0 * std::numbers::pi;

    SupplyState s;
    s.hertz = 50.0 + 0.06 * std::sin(twoPi * t / 70.0) + 0.01 * noise(random_);
    const double load =
        std::max(0.0, 0.62 + 0.06 * std::sin(twoPi * t / 90.0) + 0.005 * noise(random_) + d.loadFactor);
    const double ratedKw = regs_[kParRatedPower];
    // The shares add up to 1 and are slightly unequal, so the phase currents differ.
    static constexpr std::array<double, 3> share{0.345, 0.330, 0.325};
    for (int i = 0; i < 3; ++i) {
        s.phaseVolts[i] =
            (230.0 + 2.5 * std::sin(twoPi * t / 47.0 + i) + 0.4 * noise(random_)) * d.voltsScale[i];
        s.cosPhi[i] =
            std::clamp(0.92 + 0.025 * std::sin(twoPi * t / 63.0 + 2 * i) + 0.003 * noise(random_), 0.5, 1.0);
        const double kw = load * ratedKw * share[i];
        // At 100 kW rated power and a load of 0.62, the first phase carries 21.39 kW, about 101 A
        // at 230 V and cos phi 0.92. An open relay gives no current, and neither does a phase at
        // or below 50 V, which also keeps the divisor well away from zero.
        s.phaseAmps[i] =
            relayOn_ && s.phaseVolts[i] > 50.0 ? kw * 1000.0 / (s.phaseVolts[i] * s.cosPhi[i]) : 0.0;
    }
    return s;
}

void Device::updateMeasurements(double dt) {
    readings_ = measure(supplyAt(modelSeconds_));
    const Readings& r = readings_;

    for (int i = 0; i < 3; ++i) {
        // Phase power is in 0.01 kW: 2139 held for 3600 s adds 21.39 kWh. The sum is kept as a
        // fraction because a single step is usually far below the register's 0.1 kWh.
        energyKwh_[i] += r.phaseActive[i] / 100.0 * dt / 3600.0;
        putLowWordFirst(static_cast<std::uint16_t>(kRegEnergy + 2 * i),
                        static_cast<std::uint32_t>(energyKwh_[i] * 10.0));

        const double meanTime = std::max<double>(regs_[kParMeanTime], 1.0);
        // Exponential averaging whose weight depends on the elapsed time, so the result hardly
        // depends on how often advance() is called. A step as long as the mean time closes about
        // 63% of the gap; the lower bound of 1 avoids dividing by zero.
        meanCurrent_[i] += (r.current[i] - meanCurrent_[i]) * (1.0 - std::exp(-dt / meanTime));
        // The constructor passes 0, for which the weight above is also 0; taking the reading
        // directly starts the mean at the actual current.
        if (dt == 0.0)
            meanCurrent_[i] = r.current[i];
        largestMean_[i] = std::max(largestMean_[i], meanCurrent_[i]);
        put(static_cast<std::uint16_t>(kRegCurrent + i), r.current[i]);
        put(static_cast<std::uint16_t>(kRegMeanCurrent + i),
            static_cast<std::uint16_t>(std::lround(meanCurrent_[i])));
        put(static_cast<std::uint16_t>(kRegLargestMean + i),
            static_cast<std::uint16_t>(std::lround(largestMean_[i])));
        put(static_cast<std::uint16_t>(kRegPhaseVolts + i), r.phaseVolts[i]);
        put(static_cast<std::uint16_t>(kRegLineVolts + i), r.lineVolts[i]);
        put(static_cast<std::uint16_t>(kRegCosPhi + i), r.cosPhi[i]);
        putLowWordFirst(static_cast<std::uint16_t>(kRegPhaseActive + 2 * i), r.phaseActive[i]);
    }
    putHighWordFirst(kRegMinutes, minutesSinceSwitchOn());
    put(kRegZeroCurrent, r.zeroCurrent);
    put(kRegNegativeCurrent, r.negativeCurrent);
    put(kRegSequenceVolts, r.positiveVolts);
    put(kRegSequenceVolts + 1, r.negativeVolts);
    put(kRegSequenceVolts + 2, r.zeroVolts);
    putLowWordFirst(kRegApparent, r.apparent);
    putLowWordFirst(kRegActive, r.active);
    putLowWordFirst(kRegReactive, r.reactive);
    put(kRegFrequency, r.frequency);
}

// A command overrides the automatic sequence: clearing all three timers, where negative means
// idle, stops a pending trip or reclosing from undoing it. The caller updates the status.
void Device::switchRelay(bool on) {
    relayOn_ = on;
    tripLeft_ = waitLeft_ = reclosingLeft_ = -1.0;
}

void Device::updateProtections(double dt) {
    const Readings& r = readings_;
    const auto [minLine, maxLine] = std::minmax({r.lineVolts[0], r.lineVolts[1], r.lineVolts[2]});
    const std::uint16_t maxCurrent = std::max({r.current[0], r.current[1], r.current[2]});
    const std::uint32_t rated = regs_[kParRatedPower]; // kW; thresholds in 0.01 kW

    std::uint32_t now = 0;
    auto condition = [&now](int bit, bool on) { now |= on ? (1u << bit) : 0u; };
    // Rated kW times a percentage gives 0.01 kW, the unit of the reading: 100 kW at 90 gives 9000,
    // or 90.00 kW. The limit itself does not raise the alarm.
    condition(kMainThreshold, r.active > rated * regs_[kParMainThreshold]);
    condition(kAdditionalThreshold, r.active > rated * regs_[kParAdditionalThreshold]);
    condition(kOvercurrent,
              regs_[kParOvercurrentOn] != 0 &&
                  maxCurrent > std::uint32_t(regs_[kParRatedCurrent]) * regs_[kParOvercurrentRatio]);
    condition(kMinLineVoltage, minLine < regs_[kParMinLineVolts]);
    condition(kMaxLineVoltage, maxLine > regs_[kParMaxLineVolts]);
    condition(kPhaseMismatch, maxLine - minLine > regs_[kParImbalanceVolts]);

    // Alarms follow their conditions' edges, so that a reset or a cleared bit stays cleared until the
    // condition comes back.
    const std::uint32_t changed = now ^ conditions_;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(changed & (1u << bit)))
            continue;
        if (now & (1u << bit))
            raiseAlarm(bit);
        else
            clearAlarm(bit);
    }
    conditions_ = now;

    // Overload on the main threshold: trip after t1n, stay open for t1F minutes, then reclose after Att
    // unless auto-reclose is prohibited.
    const bool overload = now & (1u << kMainThreshold);
    // The delay is armed once per overload and not restarted while it lasts; an overload that ends
    // earlier cancels it.
    if (relayOn_ && overload && tripLeft_ < 0.0)
        tripLeft_ = regs_[kParTripDelay];
    else if (!overload)
        tripLeft_ = -1.0;
    // At most one stage ends per call, and a stage begun here starts counting on the next call.
    // The trip delay is the exception, as it is armed just above: a delay of 10 with steps of 1 s
    // trips on the tenth call. The wait runs on although opening the relay ends the overload.
    if (tripLeft_ >= 0.0 && (tripLeft_ -= dt) <= 0.0) {
        tripLeft_ = -1.0;
        relayOn_ = false;
        waitLeft_ = regs_[kParOpenMinutes] * 60.0;
    } else if (waitLeft_ >= 0.0 && (waitLeft_ -= dt) <= 0.0) {
        waitLeft_ = -1.0;
        // The prohibition is read only when the wait ends; if it is set then, the relay stays open
        // until it is commanded on.
        if (regs_[kParReclosingProhibited] == 0)
            reclosingLeft_ = regs_[kParReclosingTime];
    } else if (reclosingLeft_ >= 0.0 && (reclosingLeft_ -= dt) <= 0.0) {
        reclosingLeft_ = -1.0;
        relayOn_ = true;
    }
    const auto timer = [](double left) {
        // Rounding up shows 0.2 s as 1, so a timer that is still running does not read as 0.
        return left < 0.0 ? kIdleTimer : static_cast<std::uint16_t>(std::ceil(left));
    };
    put(kRegTripTime, timer(tripLeft_));
    put(kRegWaitTime, timer(waitLeft_));
    put(kRegReclosingTime, timer(reclosingLeft_));
}

// Must run after any change to the relay or the alarm word, as both are copied into the status.
void Device::updateStatus() {
    const bool newFirmware = config_.firmware >= 11;
    // Firmware 11 and later has a three-bit mode in status bits 4 to 6, which moves the
    // minimal-mode flag from bit 6 to bit 7. A setting of 5 thus shows as 0x50 there, but is
    // masked to 1 and shows as 0x10 on older firmware.
    const std::uint16_t mode = regs_[kParRelayMode] & (newFirmware ? 7 : 3);
    const bool functionalRelay =
        mode != 0 && relayOn_ &&
        readings_.active >= std::uint32_t(regs_[kParRatedPower]) * regs_[kParClosureThreshold];
    std::uint16_t status = 0;
    status |= alarmWord() != 0 ? 0x01 : 0;
    status |= relayOn_ ? 0x02 : 0;
    status |= functionalRelay ? 0x04 : 0;
    status |= regs_[kParReclosingProhibited] == 0 ? 0x08 : 0;
    status |= static_cast<std::uint16_t>(mode << 4);
    if (regs_[kParMinimalMode] != 0)
        status |= newFirmware ? 0x80 : 0x40;
    put(kRegStatus, status);
}

} // namespace vxsim
