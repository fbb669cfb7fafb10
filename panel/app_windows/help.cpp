/*
 * Picks the help page for a language, first beside the executable and then in the installed share
 * folder, and opens it through the desktop.
 */
#include "app_windows/help.h"

#include "core/language.h"
#include "core/paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString helpFilePath(unsigned language) {
    const QString name =
        language == CLanguage::kRussian ? QStringLiteral("vx742rus.html") : QStringLiteral("vx742eng.html");
    const QDir programFolder(AppPaths::executableFolder());
    const QString beside = programFolder.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed =
        QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/vxpanel/help/") + name));
    // With neither file present the path beside the program is returned, so the result is never
    // empty.
    return QFileInfo::exists(installed) ? installed : beside;
}

void openHelp() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(helpFilePath(CLanguage::get())));
}
