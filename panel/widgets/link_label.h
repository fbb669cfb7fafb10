#pragma once
// A text with a link that the keyboard reaches as well as the mouse: Tab stops on it once (a focus frame
// shows it), and Enter or Space follows its link as a click does, through QLabel::linkActivated.
#include <QLabel>

class CLinkLabel : public QLabel {
    Q_OBJECT
  public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    // The target of the text's first link; empty when it has none.
    QString firstLink() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
