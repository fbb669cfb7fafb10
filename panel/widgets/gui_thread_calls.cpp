#include "widgets/gui_thread_calls.h"

#include <memory>

CGuiThreadCalls::CGuiThreadCalls(QObject* parent) : QObject(parent) {}

CGuiThreadCalls::~CGuiThreadCalls() = default;

void CGuiThreadCalls::post(std::function<void()> call) {
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }
    // Invoked by name, so that the queued event is made and freed inside Qt, and nothing of ours (an
    // application-wide event filter, say) reads memory that another thread made.
    QMetaObject::invokeMethod(this, "runPosted", Qt::QueuedConnection);
}

bool CGuiThreadCalls::callAndWait(std::function<void()> call) {
    // Shared with the posted call, which may outlive an abandoned wait.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(m_lock);
        if (m_abandoned)
            return false;
    }
    post([this, done, call = std::move(call)] {
        call();
        std::lock_guard lock(m_lock);
        *done = true;
        m_callDone.notify_all();
    });
    std::unique_lock lock(m_lock);
    m_callDone.wait(lock, [&] { return *done || m_abandoned; });
    return *done;
}

void CGuiThreadCalls::abandonWaits() {
    std::lock_guard lock(m_lock);
    m_abandoned = true;
    m_callDone.notify_all();
}

void CGuiThreadCalls::runPosted() {
    // One at a time: a call may open a modal window, whose loop runs the calls posted meanwhile.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_lock);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}
