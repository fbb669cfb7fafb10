#pragma once
// SIGTERM and SIGINT end the program the way its Exit button does (without the question that button
// asks): the session is ended in order, so the logger writes its closing row, the side windows close
// and the settings are saved. The signal handler only writes a byte into a pipe; the GUI thread reads
// it through a socket notifier, so all the work runs in the Qt loop.
#include <QObject>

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

  signals:
    // On the GUI thread, once its loop is back at the top: never inside a modal window or a wait of
    // the session, whose work would otherwise be cut in two. Message boxes open at that moment are
    // answered as Esc would answer them, so an unattended panel does not wait for a person.
    void terminationRequested();

  private:
    void signalArrived();
    void deliverWhenIdle();

    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_retry = nullptr;
};
