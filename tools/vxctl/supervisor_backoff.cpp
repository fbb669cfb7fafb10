/*
 * Derives each restart wait from the one before.
 */
#include "supervisor_backoff.h"

#include <algorithm>

std::chrono::seconds RestartBackoff::afterEnd(std::chrono::steady_clock::duration ran) {
    // Zero means no earlier end; after 16, 32 is capped to 30.
    m_last = ran >= kGoodRun || m_last.count() == 0 ? kFirst : std::min(2 * m_last, kLongest);
    return m_last;
}
