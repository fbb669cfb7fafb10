#include "core/autostart.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One argument of an Exec line, quoted where the desktop-entry rules require it.
QString execArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c))
            needsQuotes = true;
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

// Anyone who may change the entry may change what the session starts: it is the owner's alone to write,
// whatever the umask.
constexpr mode_t kEntryMode = 0644;
// Folders made here are private; a folder that others may write would let them swap the entry.
constexpr mode_t kMadeFolderMode = 0700;

bool makeFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent == clean || !makeFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(clean).constData(), kMadeFolderMode) == 0)
        return true;
    return errno == EEXIST && QFileInfo(clean).isDir(); // made meanwhile by another program
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// True when the entry's place holds a regular file of ours with exactly this text and mode. A symbolic
// link is never followed: it counts as "not yet written" and is replaced.
bool entryIsAlready(const QString& path, const QByteArray& text) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
                (info.st_mode & 07777) == kEntryMode && info.st_size == text.size();
    if (same) {
        QByteArray existing(text.size(), Qt::Uninitialized);
        same = ::read(fd, existing.data(), static_cast<size_t>(existing.size())) == existing.size() &&
               existing == text;
    }
    ::close(fd);
    return same;
}

// Writes a new file beside the entry and renames it into place: a reader sees the old entry or the new
// one, never a part, and whatever stood at the entry's path (a symbolic link too) is replaced, not
// written through.
bool replaceEntry(const QString& folder, const QString& path, const QByteArray& text) {
    QByteArray temporary = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".vxpanel-entry-XXXXXX")));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::fchmod(fd, kEntryMode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    ::unlink(temporary.constData());
    return false;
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
    const QByteArray home = QDir::cleanPath(QDir(homeFolder).absolutePath()).toUtf8();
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
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return Result::Done;
        // A removal that fails leaves the program starting with the session: the operator must know.
        return QFile::remove(path) ? Result::Done : Result::NoAccess;
    }

    const QString dir = folder();
    if (!makeFolder(dir) || !QFileInfo(dir).isWritable())
        return Result::NoAccess;
    const QByteArray text = entryText(displayName, command);
    if (entryIsAlready(path, text))
        return Result::Done;
    return replaceEntry(dir, path, text) ? Result::Done : Result::WriteFailed;
}

} // namespace Autostart
