#include "widgets/off_gui_thread.h"

#include "widgets/progresswnd.h"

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
    std::thread worker([this, &work] {
        work();
        m_calls.post([this] { end(); }); // after every call the work posted
    });
    // Shown after the start: showing handles events, and a handler that waits for the end (a disconnect
    // during a walk) must find the work already running, or it would wait for ever.
    if (m_window) {
        if (m_input == WaitInput::ModalWindow)
            m_window->setWindowModality(Qt::ApplicationModal);
        m_window->showNow();
    }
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
    m_calls.post(std::move(call));
}

bool COffGuiThread::callAndWait(std::function<void()> call) {
    return m_calls.callAndWait(std::move(call));
}

void COffGuiThread::end() {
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
