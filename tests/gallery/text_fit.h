#pragma once
// Which texts of a window do not fit the room their controls have: measured with the controls' own
// fonts, no pixels read. The layout tests require none; the picture gallery lists them beside the
// pictures.
#include <QStringList>

class QWidget;

// One line per cut text: "objectName (class): text — needs W×H, has W×H". Only controls shown inside
// window are looked at.
QStringList cutTexts(const QWidget& window);
