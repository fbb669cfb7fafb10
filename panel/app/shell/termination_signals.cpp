/*
 * Carries SIGTERM and SIGINT from the signal handler to the Qt loop. The handler writes to a pipe,
 * the notifier wakes signalArrived(), and deliverWhenIdle() emits the request or tries again later
 * through the timer. The pipe is global because a signal handler receives no object pointer.
 */
#include "termination_signals.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

// Runs between any two instructions of the program, so it may use only async-signal-safe calls
// such as write(), and must give errno back unchanged to the code it interrupted.
extern "C" void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1); // a full pipe already says it
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // Non-blocking at both ends: the handler can't hang on a full pipe, and the emptying loop in
    // signalArrived() ends when nothing is left.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return; // the signals keep their default action
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::signalArrived);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(50);
    connect(m_retry, &QTimer::timeout, this, &TerminationSignals::deliverWhenIdle);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be resumed are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (g_pipe[0] < 0)
        return;
    // Before the pipe is closed, so that a late signal can't make the handler write to a closed
    // descriptor.
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::signalArrived() {
    char bytes[64];
    // Empties the pipe, so several signals in quick succession lead to one request.
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    deliverWhenIdle();
}

void TerminationSignals::deliverWhenIdle() {
    // Level 1 is the program's own loop; anything deeper is a modal window or a wait inside some work.
    if (QThread::currentThread()->loopLevel() <= 1) {
        emit terminationRequested();
        return;
    }
    // One box per attempt: with two nested boxes, the second is rejected on a later try, 50 ms on
    // or more.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->reject();
    m_retry->start();
}
