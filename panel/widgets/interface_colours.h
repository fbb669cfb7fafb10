#pragma once
// The interface colours of a window (the settings' background and text colours): the window, its
// texts, edit fields and drop-down lists take them; disabled texts are greyed towards the background
// so that they look disabled whatever colours were chosen; push buttons keep the system's colours.
#include <QColor>

class QWidget;

// The colour of disabled texts: a third of the way from the text colour to the background.
QColor greyedText(const QColor& text, const QColor& background);

// Applies the colours to window and to every drop-down list inside it; call once its controls exist.
void applyInterfaceColours(QWidget& window, const QColor& background, const QColor& text);
