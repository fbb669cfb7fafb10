#pragma once
// Asks which firmware version to edit parameters for when no relay is connected. Only its OK button
// closes it: Enter, Escape and the window's close command do nothing.
#include <QDialog>

class QComboBox;
class QPushButton;

class CFirmwareDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kFirstVersion = 10;
    static constexpr int kLastVersion = 19;

    explicit CFirmwareDlg(QWidget* parent = nullptr);

    int chosenVersion() const { return m_nFirmware; }
    QComboBox* versionList() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }

    void reject() override {} // Escape and the close command

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void onOk();

    int m_nFirmware = 0;
    QComboBox* m_list;
    QPushButton* m_ok;
};
