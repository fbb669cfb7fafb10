#pragma once
// Starting the program with the desktop session: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
#include <QString>
#include <QStringList>

namespace Autostart {

enum class Result {
    Done,       // the entry is as asked (written, removed, or already so)
    NoAccess,   // the autostart folder cannot be made or changed
    WriteFailed // the folder is there but the entry cannot be written
};

// The entry keeps one name whatever the language, so that switching the language never leaves an
// entry behind that the program no longer removes.
inline constexpr char kEntryFileName[] = "vxpanel.desktop";

// Each settings folder has an entry of its own, so that switching autostart off in one folder never
// removes the entry that another folder made. The program's default folder keeps kEntryFileName; any
// other folder gets "vxpanel-" followed by 16 hex digits of its path's hash.
QString entryFileName(const QString& homeFolder, bool defaultHome);

QString folder();
QString entryPath(const QString& entryFileName = QLatin1String(kEntryFileName));

// The entry's text: displayName shown by the desktop, command = program followed by its arguments.
QByteArray entryText(const QString& displayName, const QStringList& command);

// Writes the entry when enabled (only if its text or mode differs), removes it when not. The entry is
// written with mode 0644 whatever the umask, replaced in one step, and a symbolic link at its path is
// replaced rather than written through; autostart folders made here are private to the owner (0700).
Result apply(bool enabled, const QString& entryFileName, const QString& displayName,
             const QStringList& command);

} // namespace Autostart
