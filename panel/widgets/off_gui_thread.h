#pragma once
// Blocking work (device requests, database reads, stopping the logger) runs on a thread of its own while
// the GUI thread waits for it in a nested event loop, so that windows keep painting and timers keep
// running. What the user's input does meanwhile is the caller's explicit choice.
#include "widgets/gui_thread_calls.h"

#include <chrono>
#include <functional>
#include <vector>

class CProgressWnd;
class QEventLoop;

enum class WaitInput {
    ModalWindow, // the wait window is application-modal: it alone takes input (its Cancel button, say),
                 // input to every other window is refused
    Deferred,    // no input is handled until the wait ends, then it is, as if the work had run on the GUI
                 // thread itself
    Open,        // input is handled as usual; the caller has disabled what must not be touched meanwhile
};

class COffGuiThread {
  public:
    // `window`, if given, shows while the work runs and closes after it; ModalWindow needs one.
    explicit COffGuiThread(WaitInput input, CProgressWnd* window = nullptr);
    ~COffGuiThread();

    // On the GUI thread: runs `work` on a thread of its own and returns when the work has ended and every
    // call it posted has run. Not re-entrant.
    void run(const std::function<void()>& work);
    bool isRunning() const { return m_running; }
    // On the GUI thread, in a handler that the wait of run() called: handles events (as the input policy
    // says) until the work has ended.
    void waitUntilEnded();

    // From the work: `call` runs on the GUI thread, in posting order, before run() returns.
    void post(std::function<void()> call);
    // From the work: `call` runs on the GUI thread; returns true when it has, false when the waits were
    // abandoned first (see CGuiThreadCalls::callAndWait: then `call` must not refer to the work's stack).
    bool callAndWait(std::function<void()> call);
    // On the GUI thread, before waiting for a work that may be waiting for this thread: the work's
    // callAndWait returns false from now on instead of waiting.
    void abandonGuiWaits() { m_calls.abandonWaits(); }

  private:
    void end();

    const WaitInput m_input;
    CProgressWnd* const m_window;
    bool m_running = false;
    bool m_ended = false;
    std::vector<QEventLoop*> m_waits; // the nested loops waiting for the end
    CGuiThreadCalls m_calls;
};

// Runs `work` off the GUI thread as COffGuiThread does and returns when it has ended.
void runOffGuiThread(WaitInput input, const std::function<void()>& work, CProgressWnd* window = nullptr);

// Lets `duration` pass with the GUI thread handling events as `input` says (ModalWindow is not meant here).
void pauseResponsive(std::chrono::milliseconds duration, WaitInput input);
