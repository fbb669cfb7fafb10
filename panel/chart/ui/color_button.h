#pragma once
// A colour button: shows its colour; a click offers a palette of 7 columns and an "Other" button
// that opens the full colour chooser.
#include <QToolButton>
#include <cstdint>

class QMenu;

class CColorButton : public QToolButton {
    Q_OBJECT
  public:
    explicit CColorButton(QWidget* parent = nullptr);

    std::uint32_t color() const { return m_color; } // 0x00BBGGRR
    void setColor(std::uint32_t color);             // shows it; emits nothing

    // The palette offered, row by row, 7 to a row.
    static const std::vector<std::uint32_t>& swatches();
    static constexpr int kPaletteColumns = 7;

  signals:
    // The user chose a colour (from the palette or the chooser).
    void colorChosen(std::uint32_t color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void choose(std::uint32_t color);
    void chooseOther();

    std::uint32_t m_color = 0;
    QMenu* m_menu;
};
