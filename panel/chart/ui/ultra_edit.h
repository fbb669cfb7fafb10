#pragma once
// The chart's small number field for the manual upper value limit: digits and Backspace only,
// Enter hands the number to the chart.
#include <QLineEdit>

class CUltraEdit : public QLineEdit {
    Q_OBJECT
  public:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 20;
    static constexpr int kMaxDigits = 9; // keeps every accepted number inside int

    explicit CUltraEdit(QWidget* parent = nullptr);

    // The text as a decimal integer; 0 for an empty field.
    int number() const;
    void setNumber(int value);

  signals:
    // Enter was pressed.
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
};
