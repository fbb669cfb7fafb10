#pragma once
// The program's file and folder choosers. Qt's own dialog names each entry's type and icon from the MIME
// database, which reads a file's first bytes when its name says too little, and does so on the GUI
// thread: a file whose reading blocks (/proc/kmsg, a file under a lease, a stalled network mount) would
// freeze the whole program as soon as its folder is listed or its name is typed. These dialogs always
// use the widget dialog (a desktop's native dialog is out of the program's hands) and name entries by
// what the file system says alone: drive, folder or file.
#include <QFileDialog>
#include <QFileIconProvider>

// Icons and type names from the entry's kind and name only; never opens the entry.
class CFileKindIconProvider : public QFileIconProvider {
  public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

class CFileDialog : public QFileDialog {
    Q_OBJECT
  public:
    // As QFileDialog's: directory may also name a file, which is then preselected in its folder.
    explicit CFileDialog(QWidget* parent = nullptr, const QString& caption = QString(),
                         const QString& directory = QString(), const QString& filter = QString());

    // As QFileDialog::getExistingDirectory, with this dialog.
    static QString getExistingDirectory(QWidget* parent = nullptr, const QString& caption = QString(),
                                        const QString& directory = QString(), Options options = ShowDirsOnly);

    // The one provider that every CFileDialog uses; it lives as long as the program, since a dialog's
    // model may still ask it while the dialog is being destroyed.
    static CFileKindIconProvider* kindIcons();
};
