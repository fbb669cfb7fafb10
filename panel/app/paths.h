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
QString settingsFile();          // homeFolder()/settings.ini
QString defaultDatabaseFolder(); // homeFolder()/Database
QString executableFolder();      // folder of the running program (help files, templates)
QString executableFile();        // full path of the running program

// Takes "--home DIR" or "--home=DIR" from a command line (arguments after the program name) and
// makes it the home override. False, with nothing changed, when --home has no folder after it.
bool applyHomeOption(const QStringList& arguments);
} // namespace AppPaths
