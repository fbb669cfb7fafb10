#pragma once
// The viewer's database work, run off the GUI thread behind its modal wait window; returns when the
// work is done. The GUI thread keeps painting meanwhile; input to other windows is refused.
#include <QString>
#include <chrono>
#include <functional>

class QWidget;
struct ReadProgress;

// With `progress`, a job that lasts longer than `moment` gets a line "rows read of rows counted" under
// the text, updated a few times a second, and a Cancel button that sets the progress' stop flag (the
// job then ends early on its own).
void runWithWaitWindow(QWidget* owner, const QString& text, const std::function<void()>& job,
                       ReadProgress* progress = nullptr,
                       std::chrono::milliseconds moment = std::chrono::milliseconds(400));
