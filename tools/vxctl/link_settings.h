#pragma once
// The panel's settings object filled from vxctl's command line instead of the panel's settings.ini.
#include "options.h"

#include <QString>

class CSettings;

// Starts from the --settings file when one is given (read only: the panel's own file and autostart
// entry are never touched), else from the defaults, and lays the link options over it. Database
// logging is on only for the log command. Returns why it cannot be used, or an empty text.
// With `device`, its link and unit, and a database folder of its own named by its label.
QString applyLinkOptions(const CtlOptions& options, CSettings& settings,
                         const DeviceAddress* device = nullptr);

// The database folder of the command line, whole and absolute: --folder, or for a device of several its
// own folder in it (or in the default Database folder) named by its label. Empty when the command line
// names none: the settings' db_new_path (or the default folder) then. The settings store keeps only the
// first 255 characters of a text, so the logger takes this folder, not the setting.
QString commandLineLogFolder(const CtlOptions& options, const DeviceAddress* device = nullptr);
