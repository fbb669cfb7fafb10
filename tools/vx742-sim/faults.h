// Injected faults, switched by option or control command while the links run.
#pragma once

#include "framing.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace vxsim {

class Device;

struct Faults {
    std::atomic<bool> silent{false};
    std::atomic<int> lateMs{0};
    std::atomic<bool> badChecksum{false};
    std::atomic<bool> wrongUnit{false};
    std::atomic<int> exceptionCode{0};
    std::atomic<bool> stale{false};
    std::atomic<bool> dropOnRequest{false};
    std::atomic<std::int64_t> pausedUntilNs{0}; // steady clock

    void pauseFor(double seconds);
    bool answering() const;
    void clear();
};

// What a link sends back for one request, before framing.
struct Reply {
    std::uint8_t unit = 0;
    Bytes pdu;
    bool corruptChecksum = false;
    int delayMs = 0;
};

// Decides the reply to a request for requestUnit: none for another unit, a broadcast or while silent;
// otherwise the device's answer with the faults applied.
std::optional<Reply> replyTo(Device& device, const Faults& faults, std::uint8_t ownUnit,
                             std::uint8_t requestUnit, const Bytes& pdu, bool tcp);

} // namespace vxsim
