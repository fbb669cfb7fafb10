#include "wait_until.h"

#include <thread>

#ifdef VX_TESTWAIT_QT
#include <QCoreApplication>
#include <QThread>
#endif

namespace vxtest {

namespace {

// Handles the events due on this thread when it is the thread of a QCoreApplication. Bounded per call
// so that a stream of events (a blinking lamp's timer) cannot keep the condition from being polled.
void handleDueEvents() {
#ifdef VX_TESTWAIT_QT
    constexpr int kMostMsPerRound = 20;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents, kMostMsPerRound);
#endif
}

} // namespace

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        handleDueEvents();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
}

} // namespace vxtest
