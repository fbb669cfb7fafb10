#pragma once
// The start-up picture: shown for four seconds, closed only by its timer.
#include <QDialog>

class CWelcomeDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kShowMs = 4000;
    explicit CWelcomeDlg(unsigned language, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {} // Escape does not close it

  private:
    QPixmap m_picture;
};
