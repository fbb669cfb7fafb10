#pragma once
// The 53 register blocks the panel keeps live while connected, and the measurement snapshot that holds
// their latest values together with the connection words.
//
// Every word of the snapshot is an independent atomic: the acquisition thread writes the values, the
// GUI thread and the logging thread read them without a lock, and a reader may see one entry of a newer
// pass beside another of an older one.
#include <atomic>
#include <cstdint>

// Index of each block in the poll table and the snapshot.
enum PollIndex : unsigned {
    I_A = 0,
    I_B,
    I_C,
    U_A,
    U_B,
    U_C,
    U_AB,
    U_BC,
    U_CA,
    S_SUM,
    P_SUM,
    Q_SUM,
    R126,
    R128,
    R130,
    COS_A,
    COS_B,
    COS_C,
    T_TRIP,
    T_AR,
    T_WAIT,
    STATUS,
    ALARMS,
    I_ZERO,
    I_NEG,
    U_POS,
    U_NEG,
    U_ZERO,
    FREQ,
    EA_A,
    EA_B,
    EA_C,
    I_AVG_A,
    I_AVG_B,
    I_AVG_C,
    I_MAX_A,
    I_MAX_B,
    I_MAX_C,
    CT_CFG,
    P_ind,
    P_Pnn,
    P_rPn,
    P_P1F,
    P_P2F,
    P_P2n,
    P_rrS,
    P_Prn,
    P_ir,
    P_USmin,
    P_USmax,
    P_Att,
    P_tSi,
    P_dUd = 52,
};

inline constexpr unsigned kPollCount = 53;

// Poll classes: fast measurements are read on every pass, the others on some passes only.
inline constexpr unsigned kClassFast = 4;
inline constexpr unsigned kClassMedium = 2;
inline constexpr unsigned kClassSlow = 1;

// One register block of the device.
struct PollEntry {
    unsigned min_fw;     // read only when the device's firmware version is at least this
    unsigned reg;        // first holding register
    unsigned count;      // 1 = 16-bit value, 2 = 32-bit value (first register is the low word)
    unsigned poll_class; // kClassFast, kClassMedium or kClassSlow
};

inline constexpr PollEntry kPollTable[kPollCount] = {
    {10, 100, 1, 4}, // I_A
    {10, 101, 1, 4}, // I_B
    {10, 102, 1, 4}, // I_C
    {10, 111, 1, 4}, // U_A
    {10, 112, 1, 4}, // U_B
    {10, 113, 1, 4}, // U_C
    {10, 114, 1, 4}, // U_AB
    {10, 115, 1, 4}, // U_BC
    {10, 116, 1, 4}, // U_CA
    {10, 120, 2, 4}, // S_SUM
    {10, 122, 2, 4}, // P_SUM
    {10, 124, 2, 4}, // Q_SUM
    {10, 126, 2, 4}, // R126
    {10, 128, 2, 4}, // R128
    {10, 130, 2, 4}, // R130
    {10, 132, 1, 4}, // COS_A
    {10, 133, 1, 4}, // COS_B
    {10, 134, 1, 4}, // COS_C
    {10, 135, 1, 4}, // T_TRIP
    {10, 136, 1, 4}, // T_AR
    {10, 137, 1, 4}, // T_WAIT
    {10, 240, 1, 4}, // STATUS
    {10, 241, 2, 4}, // ALARMS
    {10, 103, 1, 2}, // I_ZERO
    {10, 110, 1, 2}, // I_NEG
    {10, 117, 1, 2}, // U_POS
    {10, 118, 1, 2}, // U_NEG
    {10, 119, 1, 2}, // U_ZERO
    {10, 138, 1, 2}, // FREQ
    {14, 90, 2, 1},  // EA_A
    {14, 92, 2, 1},  // EA_B
    {14, 94, 2, 1},  // EA_C
    {10, 104, 1, 1}, // I_AVG_A
    {10, 105, 1, 1}, // I_AVG_B
    {10, 106, 1, 1}, // I_AVG_C
    {10, 107, 1, 1}, // I_MAX_A
    {10, 108, 1, 1}, // I_MAX_B
    {10, 109, 1, 1}, // I_MAX_C
    {10, 150, 2, 1}, // CT_CFG
    {10, 152, 1, 1}, // P_ind
    {10, 153, 1, 1}, // P_Pnn
    {10, 154, 1, 1}, // P_rPn
    {10, 155, 1, 1}, // P_P1F
    {10, 156, 1, 1}, // P_P2F
    {10, 161, 1, 1}, // P_P2n
    {10, 162, 1, 1}, // P_rrS
    {10, 165, 1, 1}, // P_Prn
    {10, 169, 1, 1}, // P_ir
    {10, 173, 1, 1}, // P_USmin
    {10, 176, 1, 1}, // P_USmax
    {10, 183, 1, 1}, // P_Att
    {10, 187, 1, 1}, // P_tSi
    {10, 201, 2, 1}, // P_dUd
};

// Link state word.
inline constexpr std::uint32_t kLinkNotConnected = 0;
inline constexpr std::uint32_t kLinkReadFailed = 1;
inline constexpr std::uint32_t kLinkReadOk = 2;

inline constexpr std::uint32_t lowWord(std::uint32_t v) {
    return v & 0xFFFFu;
}
inline constexpr std::uint32_t highWord(std::uint32_t v) {
    return v >> 16;
}

// Value of a good read of `count` registers as delivered by MODBUS_Read03 (each register high byte
// first). Two registers carry the low word first. Any other count decodes to 0.
std::uint32_t decodePollValue(unsigned count, const unsigned char* bytes);

// True when an external current transformer above 100 A is configured (CT_CFG low word 1, high word
// above 100): the device then reports currents in whole amperes and the panel multiplies them by 10.
bool currentScalingActive(std::uint32_t ctCfg);

// True for the current entries that the scaling applies to (I_ZERO is not one of them).
bool isScaledCurrent(unsigned index);

// The value to store for a good read of entry `index`, given the CT_CFG value stored so far.
std::uint32_t scaledValue(unsigned index, std::uint32_t raw, std::uint32_t ctCfg);

// Value and consecutive-failure count of an entry after one failed read. The value survives
// `failureLimit` consecutive failures and turns 0 at the next one; the counter stops at the limit.
struct FailedReadResult {
    std::uint32_t value;
    std::uint32_t err_count;
};
FailedReadResult afterFailedRead(std::uint32_t value, std::uint32_t errCount, unsigned failureLimit);

// The measurement snapshot: last value and failure count of every poll entry plus the connection words.
// The program uses instance(); tests construct their own.
class CSnapshot {
  public:
    static CSnapshot& instance();

    CSnapshot() = default;
    CSnapshot(const CSnapshot&) = delete;
    CSnapshot& operator=(const CSnapshot&) = delete;

    std::uint32_t value(PollIndex i) const { return values[i].load(std::memory_order_relaxed); }
    std::uint32_t errCount(PollIndex i) const { return errCounts[i].load(std::memory_order_relaxed); }
    void setValue(PollIndex i, std::uint32_t v) { values[i].store(v, std::memory_order_relaxed); }

    bool readOk(PollIndex i) const { return lastReadOk[i].load(std::memory_order_relaxed); }

    // Every value and failure count to 0, nothing read (disconnect).
    void clear();
    // Every value to 0, failure counts kept (what the dashboard does while the link counts as lost).
    void clearValues();

    std::atomic<std::uint32_t> values[kPollCount]{};
    std::atomic<std::uint32_t> errCounts[kPollCount]{};
    // Whether the entry's latest read succeeded; false before its first read. A value kept through
    // failures up to the limit is the last good one, not the device's present one.
    std::atomic<bool> lastReadOk[kPollCount]{};

    std::atomic<std::uint32_t> deviceType{0};         // register 0; 5 while connected, else 0
    std::atomic<std::uint32_t> firmware{0};           // register 1; 10..19 while connected, else 0
    std::atomic<std::uint32_t> linkState{0};          // kLinkNotConnected / kLinkReadFailed / kLinkReadOk
    std::atomic<std::uint32_t> acquisitionRunning{0}; // 1 once the acquisition loop runs
    std::atomic<float> pollRate{0.0f};                // registers read in the last window of >= 1 s
};
