/*
 * Wraps each event delivery on the GUI thread in a counter that deliveryDepth() reads.
 */
#include "shell/panel_application.h"

#include <QThread>

namespace {
int g_depth = 0; // GUI thread only
} // namespace

CPanelApplication::CPanelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

int CPanelApplication::deliveryDepth() {
    return g_depth;
}

bool CPanelApplication::notify(QObject* receiver, QEvent* event) {
    // Other threads deliver events through here too; they bypass the counter, which is a plain
    // int.
    if (QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    // The destructor lowers the count on every way out. A handler that pumps events takes it from
    // 1 to 2 and back.
    struct Level {
        Level() { ++g_depth; }
        ~Level() { --g_depth; }
    } level;
    return QApplication::notify(receiver, event);
}
