// vxctl info: the same connect as the panel's, which accepts only a supported device, then the words
// that the identification stored.
#include "commands.h"
#include "console_session.h"
#include "exit_codes.h"

int runInfo(const CtlOptions& options, CSettings& settings) {
    ConsoleSession session(settings, options.verbose, options.yes);
    if (!session.connect())
        return kExitDevice;
    Console::out(QStringLiteral("device type: %1\nfirmware version: %2\n")
                     .arg(session.snapshot().deviceType.load())
                     .arg(session.firmware()));
    session.disconnect();
    return kExitOk;
}
