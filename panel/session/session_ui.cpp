/*
 * Supplies the default session pause, which blocks the calling thread.
 */
#include "session/session_ui.h"

#include <thread>

void ISessionUi::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}
