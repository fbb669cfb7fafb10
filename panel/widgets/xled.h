#pragma once
// A lamp with a caption that is lit, dark or blinking (relay and fault lamps).
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>

class CXLed : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kBlinkPeriodMs = 400;
    static constexpr int kGradientEdgePercent = 70;

    explicit CXLed(QWidget* parent = nullptr, const QString& text = QString());

    // Colour words are 0x00BBGGRR.
    void setColors(std::uint32_t offBackground, std::uint32_t onBackground);
    void setTextColors(std::uint32_t offText, std::uint32_t onText);
    void setFont(int points, bool bold);
    using QWidget::setFont;
    void setText(const QString& text); // "\n" breaks lines
    // Lights or darkens the lamp; blink applies only when a dark lamp is lit. A lamp that is already
    // lit keeps its way of lighting (setState(true, true) does not make a steady lamp blink).
    void setState(bool lit, bool blink);

    QString text() const { return m_text; }
    bool isLit() const { return m_lit; }
    bool isBlinking() const { return m_blinking; }
    bool isBlinkTimerActive() const { return m_blinkTimer.isActive(); }
    // Whether the lamp shows its on colours right now (lit and in the visible blink phase).
    bool isShownLit() const { return m_lit && (!m_blinking || !m_blinkPhase); }
    QSize sizeHint() const override;
    // Narrower than its caption, a lamp draws the caption smaller.
    QSize minimumSizeHint() const override { return QSize(40, 26); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void onBlinkTimer();

    QString m_text;
    std::uint32_t m_offBackground = 0;
    std::uint32_t m_onBackground = 0;
    std::uint32_t m_offText = 0;
    std::uint32_t m_onText = 0;
    bool m_lit = false;
    bool m_blinking = false;
    bool m_blinkPhase = false; // true: the dark half of a blink
    QTimer m_blinkTimer;
};
