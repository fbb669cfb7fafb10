/*
 * Steps the class mask through a cycle of three passes and closes rate windows when asked.
 */
#include "session/poll_schedule.h"

void CPollSchedule::nextPass() {
    const unsigned pass = m_pass++;
    if (pass == 0) {
        m_mask |= 2;
    } else if (pass == 1) {
        m_mask |= 1;
    } else {
        // From 4, the next calls add 2 and then 1, giving 6 and 7.
        m_mask = 4;
        m_pass = 0;
    }
}

std::optional<float> CRateMeter::closeWindowIfDue(Clock::time_point now) {
    if (now < m_deadline)
        return std::nullopt;
    const float rate = float(m_registers);
    m_deadline = now + kWindow;
    m_registers = 0;
    return rate;
}
