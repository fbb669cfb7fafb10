#pragma once
// SIGTERM, SIGINT and SIGHUP end the program in order, whatever is open or running; SIGPIPE is ignored,
// so that a write to a closed pipe or socket fails where it is made instead of ending the program
// without its closing rows.
//
// The handler only notes the signal: it sets the stop flag, which a connect that blocks the GUI thread
// reads between its requests, and writes a byte into a pipe that the GUI thread reads through a socket
// notifier. There everything open is closed as if cancelled: message boxes and modal windows are
// rejected (no question answered Yes, no window's edits saved), boxes that would open later give their
// safe answer with their text on standard error, and a parameter walk stops after its request in
// flight. Once the GUI thread is back in the program's own loop, the main window is asked to end the
// session in its order and close.
#include <QObject>
#include <atomic>

class QSocketNotifier;
class QTimer;

class TerminationSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers (one object per program); the destructor puts the default actions back.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Set by the first signal, from the handler; never cleared.
    static const std::atomic<bool>& stopFlag();
    // On the GUI thread: a signal has been taken in (possibly still unwinding).
    bool requested() const { return m_requested; }

  signals:
    // At once on the GUI thread, possibly inside a modal window or a wait: long work that would hold
    // the program (a parameter walk) is to stop without questions.
    void stopRequested();
    // Once, with the GUI thread back in the program's own loop and no modal window left.
    void terminationRequested();

  private:
    void signalArrived();
    void unwind();

    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_retry = nullptr;
    bool m_requested = false;
    bool m_delivered = false;
};
