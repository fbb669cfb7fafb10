/*
 * Draws the closed field itself with a shortened text and widens the list before it opens.
 */
#include "widgets/eliding_combo.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

CElidingComboBox::CElidingComboBox(QWidget* parent) : QComboBox(parent) {
    // The tool tip follows the current text, whether or not it is cut.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

void CElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Only the style option's copy is shortened; currentText() keeps the whole text.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CElidingComboBox::showPopup() {
    int widest = width();
    const QFontMetrics fm = view()->fontMetrics();
    // Each entry needs its text, two average characters and a scroll bar: 200 + 2 * 7 + 14 = 228
    // pixels. The list is never narrower than the field.
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(itemText(i)) + 2 * fm.averageCharWidth() +
                                      style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    view()->setMinimumWidth(widest);
    QComboBox::showPopup();
}
