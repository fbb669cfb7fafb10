#include "walk_runner.h"

#include "language.h"
#include "progresswnd.h"

#include <QEventLoop>
#include <QWidget>
#include <thread>

namespace {
constexpr unsigned kProgressCaption = 245;
} // namespace

CWalkRunner::CWalkRunner(QWidget* owner) : QObject(owner), m_owner(owner) {}

WalkEnd CWalkRunner::run(const QString& progressText, const Walk& walk) {
    m_running = true;
    m_stop = false;
    CProgressWnd progress(m_owner, S(kProgressCaption), progressText);
    progress.setObjectName(QStringLiteral("walkProgress"));
    progress.showNow();

    QObject guiSide; // receives the worker's calls on the GUI thread
    WalkCallbacks cb;
    cb.stop = &m_stop;
    cb.ask = [this, &guiSide](const QString& text) {
        ItemAnswer answer = ItemAnswer::Cancel;
        QMetaObject::invokeMethod(
            &guiSide,
            [&] {
                if (!m_stop && m_ask)
                    answer = m_ask(text);
            },
            Qt::BlockingQueuedConnection);
        return answer;
    };
    cb.itemUpdated = [this, &guiSide](std::size_t g, std::size_t i, const ParamItem& item) {
        QMetaObject::invokeMethod(
            &guiSide,
            [this, g, i, state = item.state()] {
                if (m_updated)
                    m_updated(g, i, state);
            },
            Qt::QueuedConnection);
    };

    QEventLoop loop;
    connect(this, &CWalkRunner::workerDone, &loop, &QEventLoop::quit);
    m_workerDone = false;
    WalkEnd end = WalkEnd::Cancelled;
    std::thread worker([&] {
        end = walk(cb);
        // Queued after every item update, so the GUI has them all when the loop ends.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_workerDone = true;
                emit workerDone();
            },
            Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    m_running = false;
    return end;
}

void CWalkRunner::waitUntilEnded() {
    if (!m_running || m_workerDone)
        return;
    QEventLoop loop;
    connect(this, &CWalkRunner::workerDone, &loop, &QEventLoop::quit);
    loop.exec();
}
