#pragma once
// The interface colours of a window (the settings' background and text colours): the window, its
// texts, edit fields and drop-down lists take them, with readable selection colours; disabled texts are
// greyed towards the background so that they look disabled whatever colours were chosen; push buttons keep
// the system's colours.
#include <QColor>

class QPalette;

class QWidget;

// The colour of disabled texts: a third of the way from the text colour to the background.
QColor greyedText(const QColor& text, const QColor& background);

// The contrast of two colours as the readability guidelines for text define it: 1 (the same) to 21
// (black and white), from their relative luminances.
double contrastRatio(const QColor& a, const QColor& b);

// The selection of lists and edit fields: a highlight near the style's own, darkened or lightened only
// as far as needed for its text (white or black) to stand at least 4.5:1 against it, and set apart from
// `background`; the same in every colour group, so that a selection stays readable while its window is
// not active.
void applySelectionColours(QPalette& palette, const QColor& background);

// Applies the colours to window and to every drop-down list inside it; call once its controls exist.
void applyInterfaceColours(QWidget& window, const QColor& background, const QColor& text);
