#pragma once
// A push button that shows one of a few texts in turn (Connect / Disconnect) and is always as wide as
// the widest of them, so that its edge stands still when its text changes.
#include <QPushButton>
#include <QStringList>

class CWidestTextButton : public QPushButton {
    Q_OBJECT
  public:
    // `texts`: every text the button will show; the first is shown now.
    explicit CWidestTextButton(const QStringList& texts, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  private:
    QSize hintFor(const QString& text) const;

    QStringList m_texts;
};
