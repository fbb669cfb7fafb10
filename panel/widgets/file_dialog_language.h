#pragma once
// The file dialogs in the program's language where Qt leaves gaps: Qt 6 names the kinds of entries and
// the side bar's menu under contexts that the installed Russian catalogue does not hold, the file list
// writes dates and sizes in the desktop's form rather than the program's, and a side bar sized in
// another language cuts the names of its places.
#include <QIdentityProxyModel>
#include <QLocale>

class QFileDialog;
class QTranslator;

// Dates and numbers as the program's language writes them: Russian; for English the desktop's own
// English, or US English where the desktop speaks another language.
QLocale programLocale();

// The Russian texts of the file dialogs' contexts that the installed Qt catalogue lacks. Installed after
// Qt's catalogue, it answers for those texts alone.
QTranslator* newFileDialogTranslator(QObject* parent);

// The file list of a file dialog with its sizes and dates in programLocale(), from what the file system
// model already knows (no file is opened for them).
class CFileColumnsInLanguage : public QIdentityProxyModel {
    Q_OBJECT
  public:
    explicit CFileColumnsInLanguage(QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    QLocale m_locale;
};

// Gives `dialog` the file list above and a side bar at least as wide as its places' names.
void speakProgramLanguage(QFileDialog& dialog);
