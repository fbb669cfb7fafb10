/*
 * Sends a register read or write and repeats it until it succeeds or the target's attempts run
 * out. Unit and attempts are fixed when the RequestTarget is made, so a setting changed later
 * affects only targets made after it.
 */
#include "session/device_request.h"

#include "core/settings.h"

// A setting of 3 gives 3 attempts; 1, 0 and negative values give 1.
unsigned attemptBudget(int modbusResponce) {
    return modbusResponce > 1 ? unsigned(modbusResponce) : 1;
}

RequestTarget RequestTarget::fromSettings(const CSettings& settings) {
    return {unsigned(settings.modbus_adr.load()), attemptBudget(settings.modbus_responce.load())};
}

std::optional<RegisterAnswer> readRegisters(const DeviceIo& io, const RequestTarget& target, unsigned reg,
                                            unsigned count, const std::function<void()>& afterFailedAttempt) {
    if (count == 0 || count > kMaxRequestRegisters)
        return std::nullopt;
    for (unsigned attempt = 0; attempt < target.attempts; ++attempt) {
        // New and zeroed for each attempt, so bytes of a failed answer cannot reach the next one.
        RegisterAnswer answer;
        answer.count = count;
        if (io.read03(target.unit, reg, count, answer.bytes, sizeof answer.bytes) == int(2 * count))
            return answer;
        // Runs after the last failed attempt too, just before the empty result.
        if (afterFailedAttempt)
            afterFailedAttempt();
    }
    return std::nullopt;
}

bool writeRegister(const DeviceIo& io, const RequestTarget& target, unsigned reg, int value) {
    for (unsigned attempt = 0; attempt < target.attempts; ++attempt) {
        int written = value; // the library takes it by pointer
        if (io.write06(target.unit, reg, &written) > 0)
            return true;
    }
    return false;
}
