#pragma once
// The dashboard's scroll area: when the window is smaller than the dashboard's design, one arrow click
// or page step moves a tenth of the missing size, so that ten steps reach the far edge.
#include <QScrollArea>

class CDashboardScroll : public QScrollArea {
    Q_OBJECT
  public:
    explicit CDashboardScroll(QWidget* parent = nullptr);

    // The step of each direction as it stands (tests).
    int horizontalStep() const;
    int verticalStep() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applySteps();
};
