#include "shell/termination_signals.h"

#include "shell/panel_application.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "set from a signal handler");

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, signal);
    g_stop.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1); // a full pipe already says it
    errno = saved;
}

// Modal windows and popup menus, innermost first, closed as their Cancel or Escape would close them.
// done() skips the windows' own close handlers, which may ask a question or refuse (the firmware choice
// closes only by OK).
void closeModalWindows() {
    vxCancelOpenMessages();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (qsizetype i = windows.size(); i-- > 0;) {
        QWidget* window = windows[i];
        if (!window->isVisible())
            continue;
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isModal())
            dialog->done(QDialog::Rejected);
        else if (auto* menu = qobject_cast<QMenu*>(window))
            menu->close(); // its exec() returns no action
    }
}

} // namespace

const std::atomic<bool>& TerminationSignals::stopFlag() {
    return g_stop;
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        std::fprintf(stderr, "vxpanel: no pipe for stop signals (%s); they end the program at once\n",
                     std::strerror(errno));
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::signalArrived);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    m_retry->setInterval(50);
    connect(m_retry, &QTimer::timeout, this, &TerminationSignals::unwind);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (g_pipe[0] < 0)
        return;
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignals::signalArrived() {
    char bytes[64];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!m_requested) {
        m_requested = true;
        const char* name = sigabbrev_np(g_signal.load());
        std::fprintf(stderr, "vxpanel: SIG%s received, ending\n", name ? name : "?");
        setVxMessagesUnattended(true);
        emit stopRequested();
    }
    unwind();
}

void TerminationSignals::unwind() {
    if (m_delivered)
        return;
    closeModalWindows();
    // Delivered at the top, nothing else is under way; deeper, a modal window, a wait or a handler that
    // pumps events is still on the stack, and returns once what it waits for has ended or been closed.
    if (CPanelApplication::deliveryDepth() <= 1 && QThread::currentThread()->loopLevel() <= 1) {
        m_delivered = true;
        emit terminationRequested();
        return;
    }
    m_retry->start();
}
