#pragma once
// A window's scroll area: when the window is smaller than its design, one arrow click or page step
// moves a tenth of the missing size, so that ten steps reach the far edge.
#include <QScrollArea>

class CTenthStepScroll : public QScrollArea {
    Q_OBJECT
  public:
    explicit CTenthStepScroll(QWidget* parent = nullptr);

    // The step of each direction as it stands (tests).
    int horizontalStep() const;
    int verticalStep() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applySteps();
};
