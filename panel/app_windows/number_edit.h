#pragma once
// An integer field that refuses anything but digits within its range. While the field is being
// retyped (empty), its value stays the last whole number it held.
#include <QLineEdit>

class CNumberEdit : public QLineEdit {
    Q_OBJECT
  public:
    CNumberEdit(int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return m_value; }
    int minimum() const;
    int maximum() const;
    void setValue(int value); // shows it; emits nothing

  signals:
    // The user typed a number in range.
    void valueEdited(int value);

  private:
    void edited(const QString& text);

    int m_value = 0;
};
