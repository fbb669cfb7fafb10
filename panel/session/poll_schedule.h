#pragma once
// Which poll classes a pass reads, and how the poll rate is measured. Pure logic, no I/O.
#include <chrono>
#include <optional>

// Class masks pass by pass: 7, 7, 7, then 4, 6, 7 repeated. The first three passes read everything;
// afterwards fast entries are read every pass, medium ones two passes in three, slow ones one in three.
class CPollSchedule {
  public:
    unsigned classMask() const { return m_mask; }
    bool reads(unsigned pollClass) const { return (pollClass & m_mask) != 0; }
    // Called after every pass.
    void nextPass();

  private:
    unsigned m_mask = 7;
    unsigned m_pass = 0;
};

// Registers read successfully per window of at least one second. A window closes only when the loop
// asks (before an entry it is about to consider), so it can be longer when reads are slow.
class CRateMeter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kWindow{1000};

    explicit CRateMeter(Clock::time_point start) : m_deadline(start + kWindow) {}

    void addRegisters(unsigned count) { m_registers += count; }
    // The rate to publish when the window has ended at `now`; a new window starts then.
    std::optional<float> closeWindowIfDue(Clock::time_point now);

  private:
    Clock::time_point m_deadline;
    unsigned m_registers = 0;
};
