#pragma once
// An action run when a widget that has no double-click of its own (a lamp, a picture) is double-clicked
// with the left button.
#include <functional>

class QWidget;

void onDoubleClick(QWidget* widget, std::function<void()> action);
