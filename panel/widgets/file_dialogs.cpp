/*
 * Provides file and folder choosers that describe entries from QFileInfo alone. The CFileDialog
 * constructor fixes an order: widget dialog, icon provider, language, filter, and only then the
 * starting folder or file. getExistingDirectory builds on that constructor and narrows the choice
 * to folders.
 */
#include "widgets/file_dialogs.h"

#include "widgets/file_dialog_language.h"

#include <QCoreApplication>
#include <QDir>

QIcon CFileKindIconProvider::icon(const QFileInfo& info) const {
    // The root is a directory as well, so it has to be tested first.
    if (info.isRoot())
        return icon(Drive);
    return icon(info.isDir() ? Folder : File);
}

QString CFileKindIconProvider::type(const QFileInfo& info) const {
    // Qt's own texts and contexts, so that Qt's translations name the kinds as they do elsewhere.
    if (info.isRoot())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    if (info.isFile()) {
        const QString suffix = info.suffix();
        // Only the last suffix counts: "a.tar.gz" is a "gz File".
        return suffix.isEmpty() ? QCoreApplication::translate("QAbstractFileIconProvider", "File")
                                : QCoreApplication::translate("QFileDialog", "%1 File").arg(suffix);
    }
    // isDir() and isFile() follow links, so a link to a folder or file was named above; a broken
    // link gets here.
    if (info.isSymLink())
        return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut", "All other platforms");
    return QCoreApplication::translate("QAbstractFileIconProvider", "Unknown");
}

CFileKindIconProvider* CFileDialog::kindIcons() {
    // Created at the first call and not deleted, so no static destructor can end it before a
    // dialog.
    static auto* const provider = new CFileKindIconProvider;
    return provider;
}

CFileDialog::CFileDialog(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter)
    : QFileDialog(parent, caption) {
    // The provider goes in before any folder or file is given: the model names every entry it learns
    // of with the provider in place at that moment.
    setOption(DontUseNativeDialog);
    setIconProvider(kindIcons());
    // Needs the widget dialog chosen above, because it looks up the list and the side bar as child
    // widgets.
    speakProgramLanguage(*this);
    if (!filter.isEmpty())
        setNameFilter(filter);
    if (directory.isEmpty())
        return;
    // A relative path counts from the current directory.
    const QFileInfo start(QDir::current(), directory);
    if (start.isDir()) {
        setDirectory(start.absoluteFilePath());
        return;
    }
    // For a new name in an existing folder, the folder opens with the name filled in; if the
    // folder is missing, only the name is taken over.
    if (start.dir().exists())
        setDirectory(start.absolutePath());
    selectFile(start.fileName());
}

QString CFileDialog::getExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                          Options options) {
    CFileDialog dialog(parent, caption, directory);
    dialog.setFileMode(Directory);
    // Added to the options already set: the caller's alone would drop DontUseNativeDialog.
    dialog.setOptions(dialog.options() | options);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}
