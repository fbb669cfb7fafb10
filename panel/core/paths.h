#pragma once
// Where settings.ini and the default "Database" folder live.
#include <QString>
#include <QStringList>

namespace AppPaths {
// The program's home folder: --home DIR, else $VXPANEL_HOME, else the executable's folder.
// Always ends without a trailing separator.
QString homeFolder();
// Set from the command line (--home); wins over the environment variable.
void setHomeOverride(const QString& dir);
// A copy whose program folder is not writable (an installed package) keeps its files in the user's
// XDG folders instead: $XDG_CONFIG_HOME/vxpanel/settings.ini and $XDG_DATA_HOME/vxpanel/Database.
// --home and VXPANEL_HOME always win.
bool installedCopy();
// Whether a program in this folder counts as installed: under /usr or /opt, or not writable.
bool installedLocation(const QString& folder);
QString settingsFile();          // homeFolder()/settings.ini
QString defaultDatabaseFolder(); // homeFolder()/Database
QString executableFolder();      // folder of the running program (help files, templates)
QString executableFile();        // full path of the running program

// Takes "--home DIR" or "--home=DIR" from a command line (arguments after the program name) and
// makes it the home override. False, with nothing changed, when --home has no folder after it.
bool applyHomeOption(const QStringList& arguments);
} // namespace AppPaths
