/*
 * Accepts a short decimal number and announces Enter through enterPressed(). Keys, mouse buttons
 * and input methods each have a handler that filters first and passes only what it allows on to
 * QLineEdit. The validator and the maximum length stand behind these filters.
 */
#include "chart/ui/ultra_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

CUltraEdit::CUltraEdit(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("manualLimitEdit"));
    setFixedSize(kWidth, kHeight);
    setAlignment(Qt::AlignCenter);
    setMaxLength(kMaxDigits);
    setFrame(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    // Whatever slips past the key filter (an input method) must still be digits.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setBold(true);
    setFont(font);
    setStyleSheet(QStringLiteral("QLineEdit { background: rgb(242, 203, 80); color: rgb(0, 0, 165);"
                                 " border: 1px solid rgb(0, 0, 0); padding: 0px; }"));
}

int CUltraEdit::number() const {
    return text().isEmpty() ? 0 : text().toInt();
}

// setText() passes by the key filter, and text beyond kMaxDigits is cut. Callers should therefore
// stay within 0 to 999999999, as ToggleManualLimit() does by clamping.
void CUltraEdit::setNumber(int value) {
    setText(QString::asprintf("%d", value));
}

void CUltraEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Handled before the filter and not passed on, so QLineEdit's own returnPressed() is not
    // emitted.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        emit enterPressed();
        return;
    }
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Both the key and the character it produced must be a digit, since a layout or modifier can
    // make a digit key type something else.
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9 && event->text().size() == 1 &&
                       event->text().at(0) >= u'0' && event->text().at(0) <= u'9';
    if (plain && (digit || key == Qt::Key_Backspace)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Every other key (arrows, Delete, Home, End, shortcuts such as paste) is ignored.
    event->accept();
}

// The middle button pastes the selection on X11; no pasting, so only the left button reaches the field.
void CUltraEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        QLineEdit::mousePressEvent(event);
    else
        event->accept();
}

void CUltraEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        QLineEdit::mouseReleaseEvent(event);
    else
        event->accept();
}

// One character that is not a digit discards the whole commit: "12a" inserts nothing, not "12". An
// empty commit string, as sent during composition, passes through.
void CUltraEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString text = event->commitString();
    for (const QChar c : text)
        if (c < u'0' || c > u'9') {
            event->accept();
            return;
        }
    QLineEdit::inputMethodEvent(event);
}
