#pragma once
// The small modeless window with an icon and one line of text that tells which long step runs
// (connecting, the alarm-log report, parameter transfer, the database viewer).
#include <QWidget>

class QLabel;

class CProgressWnd : public QWidget {
    Q_OBJECT
  public:
    explicit CProgressWnd(QWidget* parent = nullptr, const QString& caption = QString(),
                          const QString& text = QString());

    void setCaption(const QString& caption);
    // Sets the line and paints it at once, so that it is seen even while the caller blocks.
    void setText(const QString& text);
    QString text() const;
    // Shows the window and paints it before returning.
    void showNow();

  private:
    void paintNow();

    QLabel* m_icon;
    QLabel* m_text;
};
