#include "off_gui_thread.h"

#include "progresswnd.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <thread>

// A plain std::thread, joined before run() returns: the join orders everything the work wrote before
// what the GUI thread reads next, visibly to the thread checkers, and no pool can run short of threads
// while several waits are nested (a walk waiting for its question while the logger stops, say).

namespace {

QEventLoop::ProcessEventsFlags loopFlags(WaitInput input) {
    return input == WaitInput::Deferred ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
}

} // namespace

COffGuiThread::COffGuiThread(WaitInput input, CProgressWnd* window) : m_input(input), m_window(window) {
    Q_ASSERT(input != WaitInput::ModalWindow || window);
}

COffGuiThread::~COffGuiThread() = default;

void COffGuiThread::run(const std::function<void()>& work) {
    Q_ASSERT(!m_running);
    m_running = true;
    m_ended = false;
    {
        std::lock_guard lock(m_lock);
        m_workDone = false;
    }
    if (m_window) {
        if (m_input == WaitInput::ModalWindow)
            m_window->setWindowModality(Qt::ApplicationModal);
        m_window->showNow();
    }
    std::thread worker([this, &work] {
        work();
        {
            std::lock_guard lock(m_lock);
            m_workDone = true;
        }
        wake();
    });
    waitUntilEnded();
    worker.join();
    m_running = false;
    if (m_window)
        m_window->close();
}

void COffGuiThread::waitUntilEnded() {
    if (!m_running || m_ended)
        return;
    QEventLoop loop;
    m_waits.push_back(&loop);
    loop.exec(loopFlags(m_input));
    m_waits.erase(std::find(m_waits.begin(), m_waits.end(), &loop));
}

void COffGuiThread::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    wake();
}

void COffGuiThread::callAndWait(const std::function<void()>& call) {
    bool done = false;
    post([&] {
        call();
        std::lock_guard lock(m_lock);
        done = true;
        m_callDone.notify_all();
    });
    std::unique_lock lock(m_lock);
    m_callDone.wait(lock, [&done] { return done; });
}

void COffGuiThread::wake() {
    // Invoked by name, so that the queued event is made and freed inside Qt, and nothing of ours (an
    // application-wide event filter, say) touches memory that the work made; what the work hands over
    // passes under m_lock, which the thread checkers see (they do not see into Qt's event queue).
    QMetaObject::invokeMethod(this, "runPostedCalls", Qt::QueuedConnection);
}

void COffGuiThread::runPostedCalls() {
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_lock);
            if (m_calls.empty()) {
                // The work posts its last call before it ends, so an empty queue after the end is final.
                if (!m_workDone || m_ended)
                    return;
                break;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
    m_ended = true;
    for (QEventLoop* loop : m_waits)
        loop->quit();
}

void runOffGuiThread(WaitInput input, const std::function<void()>& work, CProgressWnd* window) {
    COffGuiThread(input, window).run(work);
}

void pauseResponsive(std::chrono::milliseconds duration, WaitInput input) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec(loopFlags(input));
}
