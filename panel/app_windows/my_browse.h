#pragma once
// CMyBrowse: a text field for a folder with a browse button inside it that opens the folder chooser.
#include <QLineEdit>

class CMyBrowse : public QLineEdit {
    Q_OBJECT
  public:
    explicit CMyBrowse(QWidget* parent = nullptr);

    // Opens the folder chooser at the field's folder; a chosen folder replaces the text and counts
    // as an edit (textEdited is emitted). True when a folder was chosen.
    bool browse();
    // Where the chooser opens: the field's folder, or the nearest existing folder above it.
    QString startFolder() const;
};
