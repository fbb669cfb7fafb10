#include "session/link_loss.h"

#include "core/settings.h"
#include "session/poll_table.h"

CLinkLoss::CLinkLoss(const CSettings& settings) : m_settings(settings) {}

unsigned CLinkLoss::threshold() const {
    const int t = m_settings.modbus_lost_connect.load(std::memory_order_relaxed);
    return t > 0 ? unsigned(t) : 0;
}

void CLinkLoss::tick(unsigned shownLinkState) {
    if (shownLinkState != kLinkReadFailed) {
        reset();
        return;
    }
    // "Below" rather than "not equal": a threshold lowered while counting must not let the counter run on.
    const unsigned s = seconds();
    if (s < threshold())
        m_seconds.store(s + 1, std::memory_order_relaxed);
}

bool CLinkLoss::isLost(unsigned shownLinkState) const {
    return shownLinkState == kLinkReadFailed && seconds() >= threshold();
}
