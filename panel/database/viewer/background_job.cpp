#include "background_job.h"

#include "language.h"
#include "progresswnd.h"

#include <QEventLoop>
#include <thread>

void runWithWaitWindow(QWidget* owner, const QString& text, const std::function<void()>& job) {
    CProgressWnd wait(owner, S(224), text);
    wait.setWindowModality(Qt::ApplicationModal);
    wait.showNow();
    QEventLoop loop;
    std::thread worker([&] {
        job();
        // Queued: if the loop has not started yet, the quit waits for it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(); // input to other windows is refused by the modal wait window, not kept for later
    worker.join();
    wait.close();
}
