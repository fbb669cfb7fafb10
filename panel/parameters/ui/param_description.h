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

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_name;
    QString m_range;
    QString m_description;
};
