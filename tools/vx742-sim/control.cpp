/*
 * Turns one text command into an action on the simulated device or its fault switches and returns
 * the reply without a newline. executeControl splits the line at whitespace, picks the command by
 * first word and word count, and checks every number before anything changes. Lines starting with
 * "fault" go on to faultCommand, which writes straight into the shared Faults object, while the
 * register, alarm and scenario commands use Device methods that take the device's own lock.
 */
#include "control.h"

#include "stop_flag.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace vxsim {

const char* const kControlHelp =
    R"(Control commands (one per line on stdin or the control socket; each gets one reply line:
"ok", "value N" or "error TEXT"):
  set REG VALUE          set holding register REG (0-65535) to VALUE (0-65535); a measured register
                         stays at that value (pinned) until "release REG"
  get REG                reply "value N"
  release REG            let the model compute REG again
  alarm BIT on|off       raise or clear bit BIT (0-31) of the alarm word (registers 241-242, low word first);
                         raising writes the alarm's value register and an alarm-log entry
  scenario on|off        start or stop the alarm scenario
  fault silent on|off    stop answering
  fault late MS          answer MS milliseconds late (0 = off)
  fault checksum on|off  corrupt the CRC/LRC of every answer (serial)
  fault unit on|off      answer as unit+1
  fault exception CODE   answer every request with exception CODE (0 = off)
  fault stale on|off     (TCP) send an answer with an older transaction id before the real one
  fault drop             (TCP) reset every client connection now
  fault drop on|off      (TCP) reset each connection when its next request arrives, unanswered
  fault pause SECONDS    stay silent for SECONDS (fractions allowed), then answer again
  fault clear            all faults off
  quit                   end the simulator
)";

namespace {

// The whole text must be one decimal number: "12x" fails because parsing stops before the end, and
// empty text fails outright. A number outside min..max is still stored in out (70000 against a
// limit of 65535), so use out only after a true result.
bool parseInt(const std::string& text, long min, long max, long& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= min && out <= max;
}

// Leaves out untouched when the text is neither form.
bool parseOnOff(const std::string& text, bool& out) {
    if (text == "on" || text == "1") {
        out = true;
        return true;
    }
    if (text == "off" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

std::string faultCommand(const ControlTargets& t, const std::vector<std::string>& w) {
    Faults& f = t.faults;
    if (w.size() == 2 && w[1] == "clear") {
        f.clear();
        return "ok";
    }
    if (w.size() == 2 && w[1] == "drop") {
        // The function is empty on a serial link, and calling an empty std::function throws, so it
        // is tested first.
        if (!t.dropConnections)
            return "error drop needs a TCP link";
        t.dropConnections();
        return "ok";
    }
    // The two-word forms are done by now; the rest take exactly one argument. Word count alone
    // tells "fault drop" from "fault drop on".
    if (w.size() != 3)
        return "error usage: fault silent|late|checksum|unit|exception|stale|drop|pause|clear ...";
    const std::string& kind = w[1];
    const std::string& arg = w[2];
    bool on = false;
    long number = 0;
    if (kind == "late" || kind == "exception") {
        // 0 is accepted for both and switches the fault off. The upper limits are ten minutes for
        // the delay and one byte for the exception code.
        if (!parseInt(arg, 0, kind == "late" ? 600000 : 255, number))
            return "error bad number: " + arg;
        (kind == "late" ? f.lateMs : f.exceptionCode) = static_cast<int>(number);
        return "ok";
    }
    if (kind == "pause") {
        double seconds = 0;
        std::istringstream in(arg);
        // The eof test rejects trailing text: "1.5" is read to its end, whereas "1.5s" leaves the
        // "s" behind and is refused. The longest pause is one day.
        if (!(in >> seconds) || !in.eof() || seconds < 0 || seconds > 86400)
            return "error bad number of seconds: " + arg;
        f.pauseFor(seconds);
        return "ok";
    }
    // The argument is checked before the fault name, so an unknown fault with a bad argument is
    // reported as a bad argument.
    if (!parseOnOff(arg, on))
        return "error expected on or off: " + arg;
    if (kind == "silent")
        f.silent = on;
    else if (kind == "checksum")
        f.badChecksum = on;
    else if (kind == "unit")
        f.wrongUnit = on;
    else if (kind == "stale")
        f.stale = on;
    else if (kind == "drop")
        f.dropOnRequest = on;
    else
        return "error unknown fault: " + kind;
    return "ok";
}

} // namespace

std::string executeControl(const ControlTargets& t, const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.empty())
        return "error empty command";
    const std::string& cmd = w[0];
    long reg = 0, value = 0;

    if (cmd == "set" && w.size() == 3) {
        // The 65535 limit is what makes the narrowing casts to 16 bits below lossless.
        if (!parseInt(w[1], 0, 65535, reg) || !parseInt(w[2], 0, 65535, value))
            return "error usage: set REG VALUE (both 0-65535)";
        t.device.setRegister(static_cast<std::uint16_t>(reg), static_cast<std::uint16_t>(value));
        return "ok";
    }
    if ((cmd == "get" || cmd == "release") && w.size() == 2) {
        if (!parseInt(w[1], 0, 65535, reg))
            return "error usage: " + cmd + " REG (0-65535)";
        if (cmd == "release") {
            t.device.releaseRegister(static_cast<std::uint16_t>(reg));
            return "ok";
        }
        // Does not ask whether the register is present, so an address that a Modbus read refuses
        // still gives a value here.
        return "value " + std::to_string(t.device.registerValue(static_cast<std::uint16_t>(reg)));
    }
    if (cmd == "alarm" && w.size() == 3) {
        bool on = false;
        // The 0-31 limit matters beyond the message: the device shifts a 32-bit one by this
        // number.
        if (!parseInt(w[1], 0, 31, value) || !parseOnOff(w[2], on))
            return "error usage: alarm BIT(0-31) on|off";
        t.device.setAlarm(static_cast<int>(value), on);
        return "ok";
    }
    if (cmd == "scenario" && w.size() == 2) {
        bool on = false;
        if (!parseOnOff(w[1], on))
            return "error usage: scenario on|off";
        t.device.setScenario(on);
        return "ok";
    }
    if (cmd == "fault" && w.size() >= 2)
        return faultCommand(t, w);
    if (cmd == "quit" && w.size() == 1) {
        // Only sets the flag; the loops that look at it end by themselves, so this command still
        // gets its reply.
        stopRequested = true;
        return "ok";
    }
    return "error unknown command: " + line;
}

} // namespace vxsim
