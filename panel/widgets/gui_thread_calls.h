#pragma once
// Calls that worker threads hand to the GUI thread, run there in posting order. They pass under a mutex,
// which ThreadSanitizer sees, instead of through Qt's own event queue, which it does not (Qt is not
// built for it); Qt's queue only wakes the GUI thread. Calls still queued when the object goes are
// dropped, as queued calls to a deleted object are.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class CGuiThreadCalls : public QObject {
    Q_OBJECT
  public:
    // Made on the GUI thread.
    explicit CGuiThreadCalls(QObject* parent = nullptr);
    ~CGuiThreadCalls() override;

    // From any thread.
    void post(std::function<void()> call);
    // From a thread other than the GUI thread: runs `call` on the GUI thread and returns true when it has
    // run there; false as soon as the waits are abandoned, before or while this one waits. An abandoned
    // call may still run (or be running) later, so it must not refer to the waiting thread's stack.
    bool callAndWait(std::function<void()> call);
    // From any thread: every callAndWait, waiting now or later, returns false without waiting. A GUI
    // thread that must wait for this worker while the worker waits for it calls this first.
    void abandonWaits();

  private:
    Q_INVOKABLE void runPosted();

    std::mutex m_lock; // guards the queue, each waiting call's "done" and m_abandoned
    std::condition_variable m_callDone;
    std::deque<std::function<void()>> m_calls;
    bool m_abandoned = false;
};
