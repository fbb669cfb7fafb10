#pragma once
// Reading and writing the parameter registers of the relay, one register per request, and the two walks
// over all items. The walks are free of widgets: per-item failures are put to the caller as a question.
#include "parameters/model/param_item.h"

#include <atomic>
#include <cstddef>
#include <functional>

// One register with retries: requests = attempts when attempts >= 1, else one. 0 on success, -1 after the
// last failed request. The two-argument forms take the unit and attempt count from the settings.
int ReadParam(int addr, int& value);
int WriteParam(int addr, int value);
int ReadParam(int unit, int attempts, int addr, int& value);
int WriteParam(int unit, int attempts, int addr, int value);

// Where the walks send their requests.
class ParamDevice {
  public:
    virtual ~ParamDevice() = default;
    virtual int read(int addr, int& value) = 0; // 0 or -1, as ReadParam
    virtual int write(int addr, int value) = 0; // 0 or -1, as WriteParam
};

// The connected relay through vxio, with the settings' unit address and attempt count.
class VxioParamDevice final : public ParamDevice {
  public:
    int read(int addr, int& value) override { return ReadParam(addr, value); }
    int write(int addr, int value) override { return WriteParam(addr, value); }
};

enum class ItemAnswer { Cancel, TryAgain, Continue };

struct WalkCallbacks {
    // Asked when an item fails; the text is ready to show. Unset: Cancel.
    std::function<ItemAnswer(const QString& text)> ask;
    // Told after an item's value or mark changed (the walk may run off the GUI thread: copy what you need).
    std::function<void(std::size_t group, std::size_t index, const ParamItem& item)> itemUpdated;
    // Set by another thread to end the walk before the next item, as if Cancel had been answered.
    const std::atomic<bool>* stop = nullptr;
};

enum class WalkEnd { Completed, Cancelled };

// Every item in listing order, read-only items included: values taken from the device, marks and unread
// states cleared. An item skipped with Continue, and every item after a Cancel or a stop, keeps its value
// and becomes unread, unless it carries the changed mark (the operator's value then stays pending).
WalkEnd readAllFromDevice(ParamSet& set, ParamDevice& device, const WalkCallbacks& cb);

// Every editable item (only the marked ones when onlyChanged) in listing order; unread items are never
// sent. An item whose value lies outside its range is never sent either: it is reported through the same
// question and keeps its mark.
WalkEnd writeAllToDevice(ParamSet& set, ParamDevice& device, bool onlyChanged, const WalkCallbacks& cb);

// Question texts of the walks and of the parameter file.
QString readFailureText(const ParamItem& item);
QString writeFailureText(const ParamItem& item);
QString outOfRangeWriteText(const ParamItem& item);
