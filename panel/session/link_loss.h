#pragma once
// When the link to the device counts as lost: the main window's one-second tick counts the seconds
// during which the shown link state says "last read failed"; once that count reaches the threshold
// (setting modbus_lost_connect) the dashboard shows zeros and the link-lost alarm until a read succeeds.
#include <atomic>

class CSettings;

class CLinkLoss {
  public:
    // The threshold is read from settings.modbus_lost_connect at every call, so a changed setting
    // takes effect at the next tick.
    explicit CLinkLoss(const CSettings& settings);

    // One-second tick: while the shown link state is 1 the counter grows, up to the threshold;
    // any other state sets it back to 0.
    void tick(unsigned shownLinkState);

    // Lost while the shown state is 1 and the counter has reached the threshold (at once with a
    // threshold of 0).
    bool isLost(unsigned shownLinkState) const;

    unsigned seconds() const { return m_seconds.load(std::memory_order_relaxed); }
    void reset() { m_seconds.store(0, std::memory_order_relaxed); }

  private:
    unsigned threshold() const;

    const CSettings& m_settings;
    std::atomic<unsigned> m_seconds{0};
};
