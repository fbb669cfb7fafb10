/*
 * Lets a rich-text label take the focus as a whole and follow its first link from the keyboard.
 * keyPressEvent looks the link up with firstLink() and emits linkActivated; paintEvent adds a
 * focus frame around the text.
 */
#include "widgets/link_label.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextDocument>

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    // Qt's keyboard access to links would take a Tab press per link before leaving the text, and shows
    // nothing until one is selected: the whole text takes the focus instead.
    setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::StrongFocus);
}

QString CLinkLabel::firstLink() const {
    // The text is parsed on each call, so the answer follows a later setText; blocks and fragments
    // are walked in reading order.
    QTextDocument document;
    document.setHtml(text());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat format = it.fragment().charFormat(); format.isAnchor())
                return format.anchorHref();
    return QString();
}

void CLinkLabel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the number pad carries the keypad modifier, which must not count; Ctrl+Enter and
    // the like go to QLabel.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        if (const QString link = firstLink(); !link.isEmpty()) {
            event->accept();
            emit linkActivated(link);
            return;
        }
    }
    QLabel::keyPressEvent(event);
}

void CLinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QTextDocument document;
    document.setHtml(text());
    // Measured without its markup, since the tags would otherwise count as visible text and widen
    // the frame.
    const QString shown = document.toPlainText();
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // Two pixels of air on each side, cut off at the widget's edge where the frame could not be
    // drawn.
    frame.rect = style()
                     ->itemTextRect(fontMetrics(), contentsRect(), int(alignment()), true, shown)
                     .adjusted(-2, 0, 2, 0)
                     .intersected(rect());
    frame.backgroundColor = palette().color(backgroundRole());
    QStylePainter painter(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}
