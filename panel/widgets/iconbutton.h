#pragma once
// A push button that shows an icon instead of text; the icon shifts when hovered or pressed and is
// greyed while the button is disabled (the load-relay ON and OFF buttons).
#include <QCursor>
#include <QIcon>
#include <QPushButton>
#include <cstdint>
#include <optional>

class CIconButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CIconButton(QWidget* parent = nullptr);

    // The icon drawn at firstSize (logical pixels); the optional second icon is shown while pressed.
    // The second icon is taken only together with a first one.
    void setIcon(const QIcon& first, QSize firstSize, const QIcon& pressed = QIcon(),
                 QSize pressedSize = QSize());
    void setBackgroundColor(std::uint32_t colour); // 0x00BBGGRR
    // Stores the text; the tool tip shows it only while active.
    void setToolTipText(const QString& text, bool activate);
    void setButtonCursor(const QCursor& cursor);

    bool isHovered() const { return m_hover; }
    bool isPressedLook() const { return m_pressed; }
    std::uint32_t backgroundColor() const { return m_background; }
    QString toolTipText() const { return m_toolTipText; }
    bool isToolTipActive() const { return m_toolTipActive; }
    // Where the icon is drawn now: top-left corner in widget coordinates.
    QPoint iconPosition() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void setLook(bool hover, bool pressed);
    // The icon to draw now, its size and its shift.
    struct Choice {
        const QIcon* icon;
        QSize size;
        int shift;
    };
    Choice choose() const;
    void refreshToolTip();

    QIcon m_first;
    QSize m_firstSize;
    QIcon m_second;
    QSize m_secondSize;
    std::uint32_t m_background = 0xFFFFFF;
    bool m_hover = false;
    bool m_pressed = false;
    QString m_toolTipText;
    bool m_toolTipActive = false;
};
