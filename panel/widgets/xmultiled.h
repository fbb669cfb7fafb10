#pragma once
// A lamp whose caption is one of six texts chosen by a mode number (the functional-relay lamp).
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cstdint>

class CXMultiLed : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTextCount = 6;
    static constexpr int kGradientEdgePercent = 70;

    explicit CXMultiLed(QWidget* parent = nullptr);

    // Colour words are 0x00BBGGRR; the base colour is filled under the gradient.
    void setColors(std::uint32_t offBackground, std::uint32_t onBackground, std::uint32_t baseColour);
    void setTextColors(std::uint32_t offText, std::uint32_t onText);
    void setFont(int points, bool bold);
    using QWidget::setFont;
    // Text 0 is the generic caption, texts 1..5 belong to modes 0..4; missing entries are empty.
    void setTexts(const QStringList& texts);
    void set(bool lit, int mode);

    bool isLit() const { return m_lit; }
    int mode() const { return m_mode; }
    // The caption for the current mode: modes 0..4 give texts 1..5, any other mode text 0.
    QString currentText() const;
    QSize sizeHint() const override;
    // Narrower than its caption, a lamp draws the caption smaller.
    QSize minimumSizeHint() const override { return QSize(40, 26); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<QString, kTextCount> m_texts;
    std::uint32_t m_offBackground = 0;
    std::uint32_t m_onBackground = 0;
    std::uint32_t m_baseColour = 0;
    std::uint32_t m_offText = 0;
    std::uint32_t m_onText = 0;
    bool m_lit = false;
    int m_mode = -1;
};
