#include "app_windows/my_browse.h"

#include "core/paths.h"
#include "widgets/file_dialogs.h"
#include "widgets/pictures.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

CMyBrowse::CMyBrowse(QWidget* parent) : QLineEdit(parent) {
    QAction* action = addAction(vxIcon(VxPic::ToolOpenFolder), QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("browseAction"));
    connect(action, &QAction::triggered, this, [this] { browse(); });
}

QString CMyBrowse::startFolder() const {
    // An empty field means the default database folder; a folder not made yet starts the chooser at
    // the nearest folder above it that exists, never at the process's current folder.
    QString folder = QDir::fromNativeSeparators(text().trimmed());
    if (folder.isEmpty())
        folder = AppPaths::defaultDatabaseFolder();
    if (QDir::isRelativePath(folder))
        folder = QDir(AppPaths::homeFolder()).filePath(folder);
    QDir dir(QDir::cleanPath(folder));
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.path()).path());
    return dir.path();
}

bool CMyBrowse::browse() {
    const QString folder =
        CFileDialog::getExistingDirectory(this, QString(), startFolder(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return false;
    const QString shown = QDir::toNativeSeparators(folder);
    setText(shown);
    setModified(true);
    emit textEdited(shown);
    return true;
}
