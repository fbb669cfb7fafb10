#include "responsive_wait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

void runWhileResponsive(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so that it takes effect inside exec() even when the work ends before exec() starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}
