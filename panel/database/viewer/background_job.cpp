#include "background_job.h"

#include "language.h"
#include "progresswnd.h"

#include <QEventLoop>
#include <QPointer>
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
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    wait.close();
}
