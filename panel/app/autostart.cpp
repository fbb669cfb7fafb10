/*
 * Writes or removes the desktop entry that starts a command with the session. entryText builds the
 * file's bytes and escapes the command twice, first each argument with execArgument, then the
 * joined line with entryValue. apply finds the file through entryPath and folder, then deletes it
 * or replaces it when its content differs. folder reads the environment on each call, so nothing
 * is remembered between calls.
 */
#include "autostart.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// One argument of an Exec line, quoted where the desktop-entry rules require it.
QString execArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    // An empty argument needs quotes, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
        // These four need a backslash inside quotes. All of them are in the reserved list too, so
        // an added backslash always ends up within quotes.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // '%' starts a field code in Exec lines; a literal one is doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return needsQuotes ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

// The escapes of a desktop-entry string value, applied on top of the Exec quoting.
QString entryValue(const QString& text) {
    // Must run after the Exec quoting, because a reader undoes the escapes in the opposite order.
    // The argument $x is first quoted as "\$x" and stands in the file as "\\$x".
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

} // namespace

namespace Autostart {

QString folder() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value is invalid by the XDG rules and is ignored.
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(configHome).filePath(QStringLiteral("autostart"));
}

QString entryFileName(const QString& homeFolder, bool defaultHome) {
    if (defaultHome)
        return QLatin1String(kEntryFileName);
    // Cleaning the absolute path gives /data/x and /data/./x/ the same hash. Symbolic links are
    // not resolved, so a folder reached through a link has a different name.
    const QByteArray home = QDir::cleanPath(QDir(homeFolder).absolutePath()).toUtf8();
    // Changing the hash or its length would rename the entries, and those already written would no
    // longer be found for removal.
    const QByteArray hash = QCryptographicHash::hash(home, QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("vxpanel-%1.desktop").arg(QString::fromLatin1(hash));
}

QString entryPath(const QString& entryFileName) {
    return QDir(folder()).filePath(entryFileName);
}

QByteArray entryText(const QString& displayName, const QStringList& command) {
    QStringList exec;
    for (const QString& argument : command)
        exec << execArgument(argument);
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + entryValue(displayName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + entryValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    return text.toUtf8();
}

Result apply(bool enabled, const QString& entryFileName, const QString& displayName,
             const QStringList& command) {
    const QString path = entryPath(entryFileName);
    if (!enabled) {
        // exists() follows links and is false for a link whose target is gone; the second test
        // lets such a link be removed too.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Result::Done;
        // A removal that fails leaves the program starting with the session: the operator must know.
        return QFile::remove(path) ? Result::Done : Result::NoAccess;
    }

    const QString dir = folder();
    // mkpath also succeeds when the folder is already there, so whether it can be written to is
    // tested separately.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isWritable())
        return Result::NoAccess;
    const QByteArray text = entryText(displayName, command);
    QFile existing(path);
    // Asks for one byte more than the text, so a longer file that merely begins with it counts as
    // different.
    if (existing.open(QIODevice::ReadOnly) && existing.read(text.size() + 1) == text)
        return Result::Done;
    existing.close();

    // QSaveFile writes to a temporary file that replaces the entry only at commit, so a failed
    // write leaves the old entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        file.cancelWriting();
        return Result::WriteFailed;
    }
    return file.commit() ? Result::Done : Result::WriteFailed;
}

} // namespace Autostart
