// vxctl: the control panel's session, parameter and logging code on the command line.
#include "commands.h"
#include "console.h"
#include "core/language.h"
#include "core/settings.h"
#include "exit_codes.h"
#include "link_settings.h"
#include "multi_device.h"
#include "options.h"
#include "stop_signals.h"

#include <QCoreApplication>

// Parses the command line, settles the cases that need no settings (errors, help, version, several
// devices), then fills the settings and hands them to the command. The command's result is the
// exit code.
int main(int argc, char** argv) {
    // Before anything can start a thread: see stop_signals.h.
    StopSignals::block();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vxctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VXCTL_VERSION));

    const CtlOptions options = parseOptions(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        Console::message(options.error);
        return kExitUsage;
    }
    if (options.help) {
        Console::out(helpText());
        return kExitOk;
    }
    if (options.version) {
        Console::out(QStringLiteral("vxctl %1\n").arg(QCoreApplication::applicationVersion()));
        return kExitOk;
    }
    // A run marked asPart goes on below even with several devices; without that test it would
    // split the work again. runDevices gets the raw arguments as well and starts with the stop
    // signals still blocked.
    if (options.devices.size() > 1 && !options.asPart)
        return runDevices(options, app.arguments().mid(1));
    const bool stopsCleanly = options.command == Command::Watch || options.command == Command::Log;
    // The block had to be set before the command was known, so commands other than watch and log
    // take it off here.
    if (!stopsCleanly)
        StopSignals::unblock();

    CLanguage::set(options.english ? CLanguage::kEnglish : CLanguage::kRussian);
    CSettings settings;
    // Called without a device, so these settings hold the file and the link options but no address
    // from the device list.
    if (const QString error = applyLinkOptions(options, settings); !error.isEmpty()) {
        // A worker says whose devices it stands for.
        QStringList labels;
        for (const DeviceOption& device : options.devices)
            labels << device.address.label;
        // With devices pump and fan the message starts with "[pump,fan] ".
        Console::message(labels.isEmpty() ? error : QStringLiteral("[%1] %2").arg(labels.join(u','), error));
        return setupFailure(options.asPart);
    }

    switch (options.command) {
    case Command::Info:
        return runInfo(options, settings);
    case Command::Watch:
        return runWatch(options, settings);
    case Command::ParamsGet:
    case Command::ParamsSave:
    case Command::ParamsLoad:
        return runParams(options, settings);
    case Command::Log:
        return runLog(options, settings);
    // No command was chosen, which ends as a usage error.
    case Command::None:
        break;
    }
    return kExitUsage;
}
