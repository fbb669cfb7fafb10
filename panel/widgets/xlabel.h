#pragma once
// A text label with its own colours, font size and optional unit suffix (the dashboard's value fields).
#include <QString>
#include <QWidget>
#include <cstdint>

class CXLabel : public QWidget {
    Q_OBJECT
  public:
    // Alignment flags; without 1 or 2 the text is left-aligned, without 4 or 8 top-aligned.
    enum Align { CentreH = 1, Right = 2, CentreV = 4, Bottom = 8 };

    explicit CXLabel(QWidget* parent = nullptr, const QString& text = QString());

    // Colours are 0x00BBGGRR words; with useSystemBackground the palette's button colour is used.
    void setColors(std::uint32_t textColour, bool useSystemBackground, std::uint32_t backgroundColour);
    void setFont(int points, bool bold);
    using QWidget::setFont;
    // Always repaints: the dashboard sets the same text on purpose after changing the unit.
    void setText(const QString& text, bool hideUnit = false);
    void setUnit(const QString& unit);
    void clearUnit() { setUnit(QString()); }
    void setAlign(int flags);

    QString text() const { return m_text; }
    QString unit() const { return m_unit; }
    bool hideUnit() const { return m_hideUnit; }
    int align() const { return m_align; }
    // What is drawn: the caption followed by the unit unless it is hidden.
    QString displayText() const;
    QColor textColour() const;
    QColor backgroundColour() const;

    QSize sizeHint() const override;
    // The whole text always fits: layouts never squeeze a value label below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QString m_unit;
    bool m_hideUnit = false;
    bool m_useSystemBackground = true;
    std::uint32_t m_textColour = 0;
    std::uint32_t m_backgroundColour = 0;
    bool m_ownTextColour = false; // until set, the palette's window-text colour
    int m_align = CentreH | CentreV;
};
