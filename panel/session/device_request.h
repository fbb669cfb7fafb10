#pragma once
// The device requests everything but the acquisition loop makes (identification, commands, alarm values,
// parameters, the device's alarm log): each tried up to the configured number of attempts. A read counts
// only when the whole answer came: a short one would leave zeros in the value, and an answer of another
// size belongs to another request (a late answer on a serial line, which carries no request id).
#include "session/device_io.h"
#include "session/register_word.h"

#include <cstdint>
#include <functional>
#include <optional>

class CSettings;

// Number of attempts a request gets under the retry setting modbus_responce: the setting itself, but
// at least one.
unsigned attemptBudget(int modbusResponce);

// The unit a request goes to and how many attempts it gets.
struct RequestTarget {
    unsigned unit = 1;
    unsigned attempts = 1;

    // modbus_adr and the attempt budget of modbus_responce, as they are set now.
    static RequestTarget fromSettings(const CSettings& settings);
};

// The largest read the program makes in one request.
inline constexpr unsigned kMaxRequestRegisters = 4;

// A whole answer: `count` registers as the device sent them.
struct RegisterAnswer {
    unsigned count = 0;
    // Room for the largest read and more: a serial link takes only answers shorter than the buffer.
    unsigned char bytes[10] = {};

    std::uint16_t word(unsigned index) const { return registerWord(bytes + 2 * index); }
};

// Reads `count` registers (1 .. kMaxRequestRegisters; others are never sent) from `reg`. Empty when no
// attempt brought a whole answer. `afterFailedAttempt`, when set, runs after each failed attempt (a
// pause, for instance).
std::optional<RegisterAnswer> readRegisters(const DeviceIo& io, const RequestTarget& target, unsigned reg,
                                            unsigned count,
                                            const std::function<void()>& afterFailedAttempt = {});

// Writes the low 16 bits of `value` to `reg`; true once the device confirmed an attempt.
bool writeRegister(const DeviceIo& io, const RequestTarget& target, unsigned reg, int value);
