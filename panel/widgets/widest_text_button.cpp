/*
 * Keeps a button's size hint constant across its texts by measuring each one as if it were shown
 * and taking the largest width and height.
 */
#include "widgets/widest_text_button.h"

#include <QStyle>
#include <QStyleOptionButton>

CWidestTextButton::CWidestTextButton(const QStringList& texts, QWidget* parent)
    : QPushButton(texts.value(0), parent), m_texts(texts) {}

QSize CWidestTextButton::hintFor(const QString& text) const {
    // As QPushButton sizes itself for its current text, with the font and style it has now.
    QStyleOptionButton option;
    initStyleOption(&option);
    // Replaces the current text that initStyleOption filled in, so the style measures the
    // candidate instead.
    option.text = text;
    QSize contents = fontMetrics().size(Qt::TextShowMnemonic, text);
    if (!icon().isNull()) {
        const int iconWidth = iconSize().width() + 4;
        contents.rwidth() += iconWidth;
        contents.setHeight(std::max(contents.height(), iconSize().height()));
    }
    option.rect.setSize(contents);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

QSize CWidestTextButton::sizeHint() const {
    // Hints of 80x24 and 95x24 give 95x24; an empty list leaves the plain button's hint.
    QSize hint = QPushButton::sizeHint();
    for (const QString& text : m_texts)
        hint = hint.expandedTo(hintFor(text));
    return hint;
}

QSize CWidestTextButton::minimumSizeHint() const {
    return sizeHint();
}
