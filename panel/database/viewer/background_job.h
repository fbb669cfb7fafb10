#pragma once
// Runs a piece of database work on a worker thread while the wait window shows, and returns when
// it is done. The GUI thread keeps painting meanwhile; user input waits behind the modal wait window.
#include <QString>
#include <functional>

class QWidget;

void runWithWaitWindow(QWidget* owner, const QString& text, const std::function<void()>& job);
