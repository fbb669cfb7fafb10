/*
 * Turns the command line into an Options value, or into a message and an exit code. The arguments
 * are walked once from left to right, and each option that takes a value consumes the argument
 * after it. Numbers go through two strict converters that also check the range, and the first
 * error ends the parse. Rules that involve more than one option are checked after the walk, so
 * options may come in any order. A repeated option replaces its earlier value, except for those
 * that collect a list.
 */
#include "options.h"

#include "control.h"

#include <charconv>
#include <cstdlib>
#include <vector>

namespace vxsim {

namespace {

// Printed as it stands, with kControlHelp appended directly after it; the blank line at the end
// keeps the two apart. The defaults and ranges quoted here are plain text, so a change to Options,
// DeviceConfig or the limits in parseOptions has to be repeated here by hand.
const char* const kUsage = R"(Usage: vx742-sim (--tcp [ADDR:]PORT | --serial [DEV]) [options]

Simulates a VX-742 load-protection relay as a Modbus slave (functions 03, 06 and 16). Start-up prints one
line on stdout, "listening tcp ADDR:PORT" or "listening serial PATH"; after that stdout carries only the
replies to control commands read from stdin. End of stdin does not end the simulator; SIGINT, SIGTERM or
"quit" do.

Link (one of):
  --tcp [ADDR:]PORT     Modbus TCP on ADDR (default 127.0.0.1, never another address unless given);
                        PORT 0 picks a free port
  --serial [DEV]        serial slave on DEV, or without DEV on a fresh pseudo-terminal whose slave path
                        is printed (that is the port a master opens)
  --path-file FILE      also write the serial path into FILE
  --rtu | --ascii       serial framing (default --rtu)
  --baud 9600|19200     emulate the line speed on serial links: answers leave one 11-bit character at a
                        time, after the request's own line time; without it answers are written at once
  --turnaround MS       pause between a request and its answer on serial links (default 0)

Device:
  --unit N              Modbus unit address, 1-247 (default 1)
  --also-unit N         answer unit N too, from the same registers (repeatable; serial links, RTU or
                        ASCII): several relays sharing one line, for a master that polls each in turn
  --type N              device type in register 0 (default 5; any 0-65535, for tests)
  --firmware N          firmware version in registers 1 and 200 (default 14; any 0-65535, for tests);
                        below 11 parameter ranges are narrower, register 239 exists from 14 on
  --factory             start with the factory parameter values instead of the demonstration ones
                        (rated power 10 kW, thresholds on the charts, remote relay switching allowed)
  --scenario            raise and clear alarms over time: overload on the additional and main threshold
                        (the load relay trips, then recloses), over-voltage, loss of phase C; every
                        150 model seconds; each alarm goes into the 5-slot alarm log
  --speed X             model seconds per real second (default 1): scenario, timers, energy, minutes
  --seed N              seed of the measurement noise (default: random)
  --gap REG             register REG answers exception 2, as a hole in the register map would
                        (repeatable): a read of a range that spans it is refused as a whole
  --control PATH        also accept control commands on a Unix-domain stream socket at PATH (mode 0600);
                        a socket left at PATH by an ended run is replaced, anything else there stops
                        the simulator with an error

Faults from the start (each can also be switched by a control command):
  --silent              never answer
  --late MS             answer MS milliseconds late
  --bad-checksum        corrupt the CRC (RTU) or LRC (ASCII) of every answer
  --wrong-unit          answer as unit+1
  --exception CODE      answer every request with exception CODE
  --stale               (TCP) send an answer with an older transaction id before the real one
  --drop                (TCP) reset each connection when a request arrives, unanswered
  --pause SECONDS       stay silent for the first SECONDS

  --help                this text

Registers (32-bit values low word first unless noted; anything else answers exception 2):
  0 type, 1 firmware; 90-95 energy per phase (0.1 kWh); 98-99 minutes since switch-on (high word first);
  100-138 currents, voltages, powers, power factors, countdowns (65535 = none running), frequency;
  147 newest alarm-log slot; 150-203 and 239 parameters: a value outside the range answers exception 3,
  194 = 1 restores the factory values, 239 = 1 clears the energy counters; 220 load relay (2 on, 0 off;
  exception 4 while dUd, register 201, is 0); 221 = 1 resets the alarms; 240 status; 241-242 alarm word;
  243-262 alarm log, 5 slots of code (40 = empty), value, minutes high, minutes low; 300-308 alarm values.

)";

// The whole text must be a decimal number: "80x", "+80", " 80" and an empty string all fail, as
// does a value too large for long. On failure out keeps its old value. Callers must pass limits
// that fit an int, since the result is narrowed to one.
bool toInt(const std::string& text, long min, long max, int& out) {
    long value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return false;
    out = static_cast<int>(value);
    return true;
}

// Unlike toInt, this writes out even when it returns false, so the caller must discard the result
// then. The end check refuses trailing characters such as "1.5s". NaN fails both comparisons and
// infinity exceeds the maximum, so neither gets through.
bool toDouble(const std::string& text, double min, double max, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && out >= min && out <= max;
}

} // namespace

// Needs argc of at least 1, because the program name is skipped without a check.
std::optional<Options> parseOptions(int argc, char** argv, std::string& message, int& exitCode) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Set to the error code up front, so that each return through fail carries 2; only help and
    // success change it to 0.
    exitCode = 2;
    // Returns std::nullopt, which converts to the empty result, so an error can be reported and
    // the parse left in one statement.
    auto fail = [&](const std::string& text) {
        message = "vx742-sim: " + text + "\nTry --help.\n";
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves i onto the value, so the loop does not read it as an option next. It does not
        // check that a value exists; hasValue must be tested first.
        auto value = [&]() -> const std::string& { return args[++i]; };
        // With no argument left, the && stops before value() is called. A missing value, a
        // malformed one and one out of range all return false and so share one message.
        auto intOption = [&](long min, long max, int& out) {
            return hasValue && toInt(value(), min, max, out);
        };

        if (a == "--help" || a == "-h") {
            // Help ends the parse at once: options after it are not looked at, but an error before
            // it is reported instead.
            message = std::string(kUsage) + kControlHelp;
            exitCode = 0;
            return std::nullopt;
        } else if (a == "--tcp") {
            if (!hasValue)
                return fail("--tcp needs [ADDR:]PORT");
            const std::string endpoint = value();
            const auto colon = endpoint.rfind(':');
            if (colon != std::string::npos)
                o.tcpAddress = endpoint.substr(0, colon);
            if (!toInt(colon == std::string::npos ? endpoint : endpoint.substr(colon + 1), 0, 65535,
                       o.tcpPort))
                return fail("bad TCP port in " + endpoint);
            // If both --tcp and --serial are given, the later one decides the link.
            o.link = Options::Link::Tcp;
        } else if (a == "--serial") {
            o.link = Options::Link::Serial;
            // The device is optional, so the next argument is taken only if it does not start with
            // "--". In "--serial --ascii" the device stays empty and --ascii is read as an option
            // of its own.
            if (hasValue && args[i + 1].rfind("--", 0) != 0)
                o.serialDevice = value();
        } else if (a == "--path-file" && hasValue) {
            // Without a value this branch is not entered, and the option ends up in the final else
            // as incomplete.
            o.pathFile = value();
        } else if (a == "--rtu") {
            o.framing = Framing::Rtu;
        } else if (a == "--ascii") {
            o.framing = Framing::Ascii;
        } else if (a == "--baud") {
            // The range only bounds the conversion; the two comparisons after it do the real
            // selection. They read the value that intOption has just stored, so the order matters.
            if (!intOption(1, 1000000, o.timing.baud) || (o.timing.baud != 9600 && o.timing.baud != 19200))
                return fail("--baud takes 9600 or 19200");
        } else if (a == "--turnaround") {
            if (!intOption(0, 10000, o.timing.turnaroundMs))
                return fail("--turnaround takes 0-10000 ms");
        } else if (a == "--unit") {
            if (!intOption(1, 247, o.unit))
                return fail("--unit takes 1-247");
        } else if (a == "--also-unit") {
            int unit = 0;
            if (!intOption(1, 247, unit))
                return fail("--also-unit takes 1-247");
            // Units add up in the order given, and a repeated one is kept twice.
            o.alsoUnits.push_back(unit);
        } else if (a == "--type") {
            if (!intOption(0, 65535, o.device.type))
                return fail("--type takes 0-65535");
        } else if (a == "--firmware") {
            if (!intOption(0, 65535, o.device.firmware))
                return fail("--firmware takes 0-65535");
        } else if (a == "--factory") {
            o.device.factoryValues = true;
        } else if (a == "--scenario") {
            o.device.scenario = true;
        } else if (a == "--speed") {
            // Zero and negative speeds are refused by the lower limit, so model time can neither
            // stand still nor run backwards.
            if (!hasValue || !toDouble(value(), 0.01, 10000.0, o.device.speed))
                return fail("--speed takes 0.01-10000");
        } else if (a == "--seed") {
            int seed = 0;
            // The upper limit is the largest 32-bit signed int, because intOption delivers an int;
            // the seed therefore covers half of the unsigned range.
            if (!intOption(0, 0x7FFFFFFF, seed))
                return fail("--seed takes 0-2147483647");
            o.device.seed = static_cast<std::uint32_t>(seed);
            // Records that a seed was given, since --seed 0 leaves the same number as the default.
            o.seedGiven = true;
        } else if (a == "--gap") {
            int reg = 0;
            if (!intOption(0, 65535, reg))
                return fail("--gap takes 0-65535");
            // The range check above makes this narrowing lossless.
            o.device.gaps.push_back(static_cast<std::uint16_t>(reg));
        } else if (a == "--control" && hasValue) {
            o.controlPath = value();
        } else if (a == "--silent") {
            o.silent = true;
        } else if (a == "--late") {
            if (!intOption(0, 600000, o.lateMs))
                return fail("--late takes 0-600000 ms");
        } else if (a == "--bad-checksum") {
            o.badChecksum = true;
        } else if (a == "--wrong-unit") {
            o.wrongUnit = true;
        } else if (a == "--exception") {
            // 0 is accepted and equals the default, so it has the same effect as leaving the
            // option out.
            if (!intOption(0, 255, o.exceptionCode))
                return fail("--exception takes 0-255");
        } else if (a == "--stale") {
            o.stale = true;
        } else if (a == "--drop") {
            o.drop = true;
        } else if (a == "--pause") {
            // Fractions are allowed, and the upper limit is one day.
            if (!hasValue || !toDouble(value(), 0, 86400, o.pauseSeconds))
                return fail("--pause takes 0-86400 seconds");
        } else {
            // Reached by unknown names and stray arguments, and also by --path-file or --control
            // as the last argument.
            return fail("unknown or incomplete option " + a);
        }
    }
    // There is no default link, so a command line without one is an error even if all its options
    // are valid.
    if (o.link == Options::Link::None)
        return fail("give --tcp [ADDR:]PORT or --serial [DEV]");
    // Can be judged only after the loop, because --also-unit may stand before --serial, and a
    // later --tcp may still replace the link.
    if (!o.alsoUnits.empty() && o.link != Options::Link::Serial)
        return fail("--also-unit needs --serial");
    exitCode = 0;
    return o;
}

} // namespace vxsim
