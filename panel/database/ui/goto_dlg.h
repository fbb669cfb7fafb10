#pragma once
// CGotoDlg: asks for a date and time to move the chart to ("21.04.2010 22:15:23").
#include <QDialog>
#include <optional>

class CSettings;
class QLineEdit;
class QPushButton;

class CGotoDlg : public QDialog {
    Q_OBJECT
  public:
    // `start` is the chart's time minimum; the current date-time when it is 0.
    CGotoDlg(QWidget* owner, double start, const CSettings& settings);

    // After OK: the date-time entered, or nothing when the date does not exist (31 February).
    std::optional<double> dateTime() const { return m_time; }

    QLineEdit* edit() const { return m_edit; }
    QPushButton* goButton() const { return m_go; }
    void onGo();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLineEdit* m_edit;
    QPushButton* m_go;
    std::optional<double> m_time;
};
