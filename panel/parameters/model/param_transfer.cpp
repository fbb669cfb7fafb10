/*
 * Moves register values between a ParamSet and the relay. The single-register functions build a
 * request target from a unit address and an attempt count, pass it to one shared DeviceIo and turn
 * the outcome into 0 or -1. The two walks go through groups and items in listing order and reach
 * the relay through the ParamDevice they are given. A failure is put to the caller, whose answer
 * repeats the item, goes on or ends the walk. The stop flag is polled before a request and after a
 * question, so a request already running is finished first.
 */
#include "parameters/model/param_transfer.h"

#include "core/language.h"
#include "core/settings.h"
#include "parameters/model/param_numbers.h"
#include "session/device_io.h"
#include "session/device_request.h"

namespace {

bool stopRequested(const WalkCallbacks& cb) {
    return cb.stop && cb.stop->load();
}

// Cancel is the default that ends the walk: with TryAgain and nobody to ask, a dead link would
// keep it looping for ever.
ItemAnswer askAbout(const WalkCallbacks& cb, const QString& text) {
    return cb.ask ? cb.ask(text) : ItemAnswer::Cancel;
}

void tell(const WalkCallbacks& cb, std::size_t g, std::size_t i, const ParamItem& item) {
    if (cb.itemUpdated)
        cb.itemUpdated(g, i, item);
}

// A walk that ends early leaves the relay's values of the rest unknown, starting with item i of group g.
WalkEnd endReadAt(ParamSet& set, std::size_t g, std::size_t i, const WalkCallbacks& cb) {
    // The given i counts for the first group only; it goes back to 0 with each step to the next
    // group.
    for (; g < set.size(); ++g, i = 0) {
        for (; i < set[g].items.size(); ++i) {
            set[g].items[i].deviceValueLost();
            tell(cb, g, i, set[g].items[i]);
        }
    }
    return WalkEnd::Cancelled;
}

// formatS gets a pointer into a temporary UTF-8 buffer, which is valid only until this statement
// ends.
QString failureText(Str::Id id, const ParamItem& item) {
    return formatS(id, item.addr(), item.name().toUtf8().constData());
}

// The library's requests under the link guard, so that a link being reopened never sees one of ours.
const DeviceIo& device() {
    // Built on the first request and shared from then on. C++ makes the initialisation of a local
    // static thread-safe, which matters because a walk may run off the GUI thread.
    static const DeviceIo io = DeviceIo::library();
    return io;
}

RequestTarget target(int unit, int attempts) {
    return {unsigned(unit), attemptBudget(attempts)};
}
} // namespace

int ReadParam(int unit, int attempts, int addr, int& value) {
    const auto answer = readRegisters(device(), target(unit, attempts), unsigned(addr), 1);
    if (!answer)
        return -1;
    // Assigned only on success, so after a failure the caller's variable still holds what it held
    // before.
    value = answer->word(0);
    return 0;
}

int WriteParam(int unit, int attempts, int addr, int value) {
    return writeRegister(device(), target(unit, attempts), unsigned(addr), value) ? 0 : -1;
}

int ReadParam(int addr, int& value) {
    // Read anew on each call, so a changed address or attempt count applies from the next register
    // of a running walk.
    const CSettings& s = CSettings::instance();
    return ReadParam(s.modbus_adr.load(), s.modbus_responce.load(), addr, value);
}

int WriteParam(int addr, int value) {
    const CSettings& s = CSettings::instance();
    return WriteParam(s.modbus_adr.load(), s.modbus_responce.load(), addr, value);
}

QString readFailureText(const ParamItem& item) {
    return failureText(Str::ParamReadFailed, item);
}
QString writeFailureText(const ParamItem& item) {
    return failureText(Str::ParamWriteFailed, item);
}
QString outOfRangeWriteText(const ParamItem& item) {
    return writeFailureText(item) + QStringLiteral("\r\n") + item.rangeMessage();
}

WalkEnd readAllFromDevice(ParamSet& set, ParamDevice& device, const WalkCallbacks& cb) {
    for (std::size_t g = 0; g < set.size(); ++g) {
        for (std::size_t i = 0; i < set[g].items.size(); ++i) {
            ParamItem& item = set[g].items[i];
            for (;;) {
                if (stopRequested(cb))
                    return endReadAt(set, g, i, cb);
                int reg = 0;
                if (device.read(item.addr(), reg) == 0) {
                    item.takeDeviceValue(reg);
                    break;
                }
                const ItemAnswer answer = askAbout(cb, readFailureText(item));
                // A stop set while the question was open wins over TryAgain and Continue. The
                // failed item itself is then the first one marked as lost.
                if (answer == ItemAnswer::Cancel || stopRequested(cb))
                    return endReadAt(set, g, i, cb);
                if (answer == ItemAnswer::Continue) {
                    item.deviceValueLost();
                    break;
                }
            }
            // Reached after a successful read and after Continue, so the caller also hears of
            // items that became unread.
            tell(cb, g, i, item);
        }
    }
    return WalkEnd::Completed;
}

WalkEnd writeAllToDevice(ParamSet& set, ParamDevice& device, bool onlyChanged, const WalkCallbacks& cb) {
    for (std::size_t g = 0; g < set.size(); ++g) {
        for (std::size_t i = 0; i < set[g].items.size(); ++i) {
            ParamItem& item = set[g].items[i];
            // An unread value is nobody's: the relay keeps its own.
            if (!item.isEditable() || item.isUnread() || (onlyChanged && !item.isChanged()))
                continue;
            for (;;) {
                if (stopRequested(cb))
                    return WalkEnd::Cancelled;
                // A value loaded from a file may lie outside the range; the relay must never get it.
                const bool inRange = item.registerInRange();
                if (inRange && device.write(item.addr(), item.registerValue()) == 0) {
                    // The mark goes only once the relay has taken the value. After a cancelled
                    // walk the remaining marks show what is still to be sent, and a second walk
                    // with onlyChanged picks up just those.
                    item.setChanged(false);
                    tell(cb, g, i, item);
                    break;
                }
                const ItemAnswer answer =
                    askAbout(cb, inRange ? writeFailureText(item) : outOfRangeWriteText(item));
                // Nothing is rolled back: items written before this point keep their new values in
                // the relay.
                if (answer == ItemAnswer::Cancel || stopRequested(cb))
                    return WalkEnd::Cancelled;
                if (answer == ItemAnswer::Continue)
                    break;
            }
        }
    }
    return WalkEnd::Completed;
}
