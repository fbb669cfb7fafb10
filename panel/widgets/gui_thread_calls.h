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
    // From a thread other than the GUI thread: returns when `call` has run on the GUI thread.
    void callAndWait(const std::function<void()>& call);

  private:
    Q_INVOKABLE void runPosted();

    std::mutex m_lock; // guards the queue and each waiting call's "done"
    std::condition_variable m_callDone;
    std::deque<std::function<void()>> m_calls;
};
