#pragma once
// Makes the operator type the confirmation word before an irreversible step. Enter presses the default
// button, Cancel; Escape does nothing.
#include <QDialog>

class QLineEdit;
class QPushButton;

class CConfDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CConfDialog(QWidget* parent = nullptr);

    QString typedText() const { return m_typed; }
    QLineEdit* edit() const { return m_edit; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Runs the dialog; true only when it ended with OK and the typed text is the confirmation word.
    static bool confirm(QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void onOk();

    QString m_typed;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// The text typed is the confirmation word of the current language: whole text, case-sensitive.
bool isConfirmationWord(const QString& typed);
