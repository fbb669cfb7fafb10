#pragma once
// The area under the grid that explains the selected row: its name in bold, its range with the factory
// value, and its description, word-wrapped.
#include <QWidget>

class CParamDescription : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kTextRows = 6;

    explicit CParamDescription(QWidget* parent = nullptr);

    void setContent(const QString& name, const QString& rangeLine, const QString& description);
    QString name() const { return m_name; }
    QString rangeLine() const { return m_range; }
    QString description() const { return m_description; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Whether the description has more lines than the area shows (the rest is in the tool tip).
    bool descriptionCut() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRect textArea() const;
    int descriptionTop() const;
    int fittingLines() const;
    void updateToolTip();

    QString m_name;
    QString m_range;
    QString m_description;
};
