// vxctl params get|save|load: the editor's catalogue, device walks, conversions, range checks and file
// code, with the per-item questions answered from the command line.
#include "commands.h"
#include "console_session.h"
#include "core/settings.h"
#include "exit_codes.h"
#include "parameters/model/param_file.h"
#include "parameters/model/param_item.h"
#include "parameters/model/param_transfer.h"

#include <map>

namespace {

// The device through the same per-register requests as the editor's, with this run's unit address and
// attempt count.
class SettingsParamDevice final : public ParamDevice {
  public:
    explicit SettingsParamDevice(const CSettings& settings) : m_settings(settings) {}
    int read(int addr, int& value) override {
        return ReadParam(m_settings.modbus_adr.load(), m_settings.modbus_responce.load(), addr, value);
    }
    int write(int addr, int value) override {
        return WriteParam(m_settings.modbus_adr.load(), m_settings.modbus_responce.load(), addr, value);
    }

  private:
    const CSettings& m_settings;
};

// Nobody can answer Try Again on the command line, and a parameter set with a hole in it must not pass
// for the device's: the first item that fails (after its attempts) ends the walk, and a walk that did not
// complete is never printed, saved or compared.
WalkCallbacks endAtFirstFailure() {
    WalkCallbacks cb;
    cb.ask = [](const QString& text) {
        Console::message(text);
        return ItemAnswer::Cancel;
    };
    return cb;
}

QString itemLine(const ParamItem& item) {
    return QStringLiteral("%1\t%2\t%3\n").arg(item.addr()).arg(item.name(), item.shownValue());
}

void printSet(const ParamSet& set) {
    QString text;
    for (const ParamGroup& group : set)
        for (const ParamItem& item : group.items)
            text += itemLine(item);
    Console::out(text);
}

// Connects, builds the catalogue of the identified firmware and reads every item into `set`. False after
// a failure has been reported.
bool connectAndRead(ConsoleSession& session, CSettings& settings, ParamSet& set) {
    if (!session.connect())
        return false;
    set = buildParamSet(int(session.firmware()));
    SettingsParamDevice device(settings);
    return readAllFromDevice(set, device, endAtFirstFailure()) == WalkEnd::Completed;
}

int paramsGet(const CtlOptions& options, CSettings& settings) {
    ParamSet set;
    if (options.firmware) {
        set = buildParamSet(*options.firmware); // factory values of that version
    } else {
        ConsoleSession session(settings, options.verbose, options.yes);
        if (!connectAndRead(session, settings, set))
            return kExitDevice;
    }
    printSet(set);
    return kExitOk;
}

int paramsSave(const CtlOptions& options, CSettings& settings) {
    const QString path = withParamFileExtension(options.file);
    if (const QString problem = paramFileProblem(path); !problem.isEmpty()) {
        Console::message(problem); // an existing file that cannot be read is never replaced
        return kExitFile;
    }
    ParamSet set;
    {
        ConsoleSession session(settings, options.verbose, options.yes);
        if (!connectAndRead(session, settings, set))
            return kExitDevice;
    }
    if (saveParamFile(set, path, endAtFirstFailure()) != WalkEnd::Completed)
        return kExitDevice;
    Console::out(QStringLiteral("%1: %2 parameters saved\n").arg(path).arg(paramCount(set)));
    return kExitOk;
}

int paramsLoad(const CtlOptions& options, CSettings& settings) {
    // The file is checked against the widest catalogue before the device is bothered.
    ParamSet probe = buildParamSet(19);
    if (const QString problem = loadParamFile(probe, options.file); !problem.isEmpty()) {
        Console::message(problem);
        return kExitFile;
    }
    // One connection from the read to the last write: what is compared is what gets changed.
    ConsoleSession session(settings, options.verbose, options.yes);
    ParamSet set;
    if (!connectAndRead(session, settings, set))
        return kExitDevice;
    std::map<int, QString> deviceValues;
    for (const ParamGroup& group : set)
        for (const ParamItem& item : group.items)
            deviceValues[item.addr()] = item.formattedValue();

    // The device's catalogue may lack what the probe found, and the file may have changed meanwhile.
    if (const QString problem = loadParamFile(set, options.file); !problem.isEmpty()) {
        Console::message(problem);
        return kExitFile;
    }

    QString changes;
    QStringList refused;
    int due = 0;
    for (const ParamGroup& group : set) {
        for (const ParamItem& item : group.items) {
            if (!item.isChanged())
                continue;
            QString note;
            if (!item.isEditable()) {
                note = QStringLiteral("\t(read-only, not written)");
            } else if (!item.registerInRange()) {
                note = QStringLiteral("\t(refused: %1)").arg(item.rangeMessage());
                refused << outOfRangeWriteText(item);
            } else {
                ++due;
            }
            changes += QStringLiteral("%1\t%2\t%3 -> %4%5\n")
                           .arg(item.addr())
                           .arg(item.name(), deviceValues[item.addr()], item.formattedValue(), note);
        }
    }
    Console::out(changes.isEmpty() ? QStringLiteral("no changes\n") : changes);

    // A relay configured from half a file can be in a state nobody planned: out-of-range values refuse the
    // whole file.
    if (!refused.isEmpty()) {
        for (const QString& text : refused)
            Console::message(text);
        Console::message(QStringLiteral("%1 value(s) out of range: nothing written").arg(refused.size()));
        return kExitRefused;
    }
    if (!options.write || due == 0)
        return kExitOk;

    int failed = 0;
    WalkCallbacks cb;
    cb.ask = [&failed](const QString& text) {
        Console::message(text);
        ++failed;
        return ItemAnswer::Continue;
    };
    SettingsParamDevice device(settings);
    writeAllToDevice(set, device, true, cb);
    session.disconnect();
    Console::out(QStringLiteral("%1 of %2 parameters written\n").arg(due - failed).arg(due));
    return failed == 0 ? kExitOk : kExitDevice;
}

} // namespace

int runParams(const CtlOptions& options, CSettings& settings) {
    switch (options.command) {
    case Command::ParamsGet:
        return paramsGet(options, settings);
    case Command::ParamsSave:
        return paramsSave(options, settings);
    case Command::ParamsLoad:
        return paramsLoad(options, settings);
    default:
        return kExitUsage;
    }
}
