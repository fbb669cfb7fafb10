#pragma once
// Horizontal bar gauge: green while the value lies within its limits, amber beyond, red limit marks.
#include <QColor>
#include <QWidget>

class CXProgressCtrl : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kGradientEdgePercent = 66;
    static QColor inLimitsColour() { return QColor(0, 146, 63); }
    static QColor outOfLimitsColour() { return QColor(247, 203, 0); }
    static QColor limitMarkColour() { return QColor(255, 0, 0); }

    explicit CXProgressCtrl(QWidget* parent = nullptr);

    // Each setter repaints only when a value changed.
    void setPos(int pos);
    void setRange(int minimum, int maximum);
    // 0 means "no such limit"; a limit that becomes 0 leaves the picture at once.
    void setLimits(int lower, int upper);
    // Removes both limits (repaints when there were any).
    void clearLimits();

    int pos() const { return m_pos; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int lowerLimit() const { return m_lower; }
    int upperLimit() const { return m_upper; }
    // Pixel column of value v for the current width and range.
    int xOf(int v) const;
    QSize sizeHint() const override { return QSize(120, 14); }
    QSize minimumSizeHint() const override { return QSize(30, 12); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_pos = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_lower = 0;
    int m_upper = 0;
    QColor m_background;
};
