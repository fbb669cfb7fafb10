/*
 * Works out, afresh on each call, where the program's files live: from an override kept in memory,
 * then an environment variable, then the executable's folder. The mutex guards the override, the
 * only state shared between calls. Since nothing is cached, a path fetched before
 * applyHomeOption() or setHomeOverride() runs can differ from one fetched after.
 */
#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

namespace {

std::mutex g_overrideLock;
QString g_homeOverride;

// A relative folder is resolved against the working directory at the time of the call, so a stored
// override stays put if that directory changes later.
QString normalisedFolder(const QString& dir) {
    return QDir::cleanPath(QDir(dir).absolutePath());
}

} // namespace

namespace AppPaths {

QString homeFolder() {
    {
        std::lock_guard lock(g_overrideLock);
        if (!g_homeOverride.isEmpty())
            return g_homeOverride;
    }
    const QString fromEnvironment = qEnvironmentVariable("VXPANEL_HOME");
    if (!fromEnvironment.isEmpty())
        return normalisedFolder(fromEnvironment);
    return executableFolder();
}

void setHomeOverride(const QString& dir) {
    std::lock_guard lock(g_overrideLock);
    // An empty dir removes the override; passed to normalisedFolder() it would become the working
    // directory instead.
    g_homeOverride = dir.isEmpty() ? QString() : normalisedFolder(dir);
}

bool installedCopy() {
    {
        // These two checks mirror the order in homeFolder(), so a chosen home is used even when
        // the program sits under /usr.
        std::lock_guard lock(g_overrideLock);
        if (!g_homeOverride.isEmpty())
            return false;
    }
    if (!qEnvironmentVariable("VXPANEL_HOME").isEmpty())
        return false;
    return installedLocation(executableFolder());
}

bool installedLocation(const QString& folder) {
    // Under the system prefix even root must not scatter settings beside the programs.
    const QString clean = normalisedFolder(folder);
    // The closing slash keeps the match to whole folder names: "/opt/panel" matches,
    // "/optional/panel" goes on to the write test. A folder that does not exist is not writable
    // and so counts as installed.
    if (clean.startsWith(QStringLiteral("/usr/")) || clean.startsWith(QStringLiteral("/opt/")))
        return true;
    return !QFileInfo(clean).isWritable();
}

QString settingsFile() {
    if (installedCopy()) {
        // An installed program cannot write beside itself: the user's config folder holds the settings.
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                .filePath(QStringLiteral("vxpanel"));
        QDir().mkpath(dir);
        return QDir(dir).filePath(QStringLiteral("settings.ini"));
    }
    return QDir(homeFolder()).filePath(QStringLiteral("settings.ini"));
}

QString defaultDatabaseFolder() {
    if (installedCopy()) {
        const QString dir = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                .filePath(QStringLiteral("vxpanel"));
        // Only the parent is created here; the "Database" folder itself may not exist yet.
        QDir().mkpath(dir);
        return QDir(dir).filePath(QStringLiteral("Database"));
    }
    return QDir(homeFolder()).filePath(QStringLiteral("Database"));
}

QString executableFile() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object (tools, tests) the kernel still knows the program file.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString executableFolder() {
    if (QCoreApplication::instance())
        return normalisedFolder(QCoreApplication::applicationDirPath());
    return normalisedFolder(QFileInfo(executableFile()).absolutePath());
}

// The first --home decides and later ones are not looked at: "--home a --home=b" gives a.
bool applyHomeOption(const QStringList& arguments) {
    static const QString option = QStringLiteral("--home");
    static const QString withValue = QStringLiteral("--home=");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString dir;
        if (argument == option) {
            if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
                return false;
            dir = arguments[i + 1];
        } else if (argument.startsWith(withValue)) {
            dir = argument.mid(withValue.size());
            if (dir.isEmpty())
                return false;
        } else {
            continue;
        }
        setHomeOverride(dir);
        return true;
    }
    return true;
}

} // namespace AppPaths
