#pragma once
// A window's scroll area: when the window is smaller than its design, one arrow click, one page step
// and one click in a bar's trough move a tenth of the missing size (never past an end), so that ten
// steps reach the far edge; the thumb is sized for that tenth.
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

// A scroll bar whose line and page are a tenth of its range, whatever its owner sets them to (the
// scroll area makes the page its visible size on every layout), and whose trough click always steps
// a page, also under desktop styles that make it jump to the pointer.
class CTenthStepBar : public QScrollBar {
    Q_OBJECT
  public:
    explicit CTenthStepBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The tenth of a range (at least 1).
    static int tenthOf(int range);

  protected:
    void sliderChange(SliderChange change) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void keepTenth();
    QStyle::SubControl hitAt(QPoint at) const;
    bool inTrough(QPoint at) const;

    bool m_paging = false; // a trough press handled here, repeating until released
    QPoint m_pressedAt;
};

class CTenthStepScroll : public QScrollArea {
    Q_OBJECT
  public:
    explicit CTenthStepScroll(QWidget* parent = nullptr);

    // The step of each direction as it stands (tests).
    int horizontalStep() const;
    int verticalStep() const;
};
