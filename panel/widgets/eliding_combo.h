#pragma once
// A drop-down list whose closed field ends a text that does not fit with "…" and names the whole
// text in its tool tip; the open list is as wide as its longest entry.
#include <QComboBox>

class CElidingComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit CElidingComboBox(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showPopup() override;
};
