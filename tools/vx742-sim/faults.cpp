/*
 * Holds the switchable faults and applies them to one request at a time. replyTo first decides
 * whether the request is for this unit and whether the simulator is answering now. It then takes
 * the PDU from the device or from the forced exception, and marks the reply with the unit,
 * checksum and delay faults for the caller to carry out.
 */
#include "faults.h"

#include "modbus_pdu.h"

namespace vxsim {

namespace {
std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void Faults::pauseFor(double seconds) {
    // Zero or a negative time ends a running pause at once.
    pausedUntilNs = seconds <= 0 ? 0 : steadyNowNs() + static_cast<std::int64_t>(seconds * 1e9);
}

bool Faults::answering() const {
    return !silent && steadyNowNs() >= pausedUntilNs;
}

void Faults::clear() {
    silent = false;
    lateMs = 0;
    badChecksum = false;
    wrongUnit = false;
    exceptionCode = 0;
    stale = false;
    dropOnRequest = false;
    pausedUntilNs = 0;
}

std::optional<Reply> replyTo(Device& device, const Faults& faults, std::uint8_t ownUnit,
                             std::uint8_t requestUnit, const Bytes& pdu, bool tcp) {
    // Over TCP units 0 and 255 address whatever device sits behind the socket; on a serial line 0 is a
    // broadcast, carried out without an answer.
    const bool broadcast = !tcp && requestUnit == 0;
    const bool addressed =
        requestUnit == ownUnit || broadcast || (tcp && (requestUnit == 0 || requestUnit == 255));
    if (!addressed || pdu.empty() || !faults.answering())
        return std::nullopt;

    Reply reply;
    const int exception = faults.exceptionCode;
    // A forced exception bypasses the device, so a write request changes nothing there.
    reply.pdu =
        exception != 0 ? exceptionPdu(pdu[0], static_cast<std::uint8_t>(exception)) : answerPdu(device, pdu);
    // Tested only after answerPdu has run, because a broadcast write must still reach the device.
    if (broadcast)
        return std::nullopt;
    reply.unit = faults.wrongUnit ? static_cast<std::uint8_t>(requestUnit + 1) : requestUnit;
    reply.corruptChecksum = faults.badChecksum;
    reply.delayMs = faults.lateMs;
    return reply;
}

} // namespace vxsim
