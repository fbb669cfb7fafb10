#pragma once
// CRectColor: a swatch that fills its whole rectangle (inside a thin sunken frame, so that a colour
// equal to the window's background still shows as a swatch) with one colour; pick() lets the user
// choose another with the colour chooser.
#include <QFrame>
#include <cstdint>

class CRectColor : public QFrame {
    Q_OBJECT
  public:
    explicit CRectColor(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR words; changed says whether the user picked the colour.
    void setColor(std::uint32_t color, bool changed);
    std::uint32_t color() const { return m_color; }
    bool changed() const { return m_changed; }

    // Opens the colour chooser at the current colour; true (colour stored, changed set) when the user
    // confirmed a colour.
    bool pick();

    QSize sizeHint() const override { return {48, 20}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::uint32_t m_color = 0;
    bool m_changed = false;
};
