/*
 * A line edit with a trailing folder button that opens a directory picker and shows the chosen
 * path in the field.
 */
#include "my_browse.h"

#include "pictures.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>

CMyBrowse::CMyBrowse(QWidget* parent) : QLineEdit(parent) {
    QAction* action = addAction(vxIcon(VxPic::ToolOpenFolder), QLineEdit::TrailingPosition);
    action->setObjectName(QStringLiteral("browseAction"));
    connect(action, &QAction::triggered, this, [this] { browse(); });
}

bool CMyBrowse::browse() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QString(), text(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return false;
    const QString shown = QDir::toNativeSeparators(folder);
    setText(shown);
    // setText() clears the modified flag and does not emit textEdited, so both are supplied here
    // as typing would.
    setModified(true);
    emit textEdited(shown);
    return true;
}
