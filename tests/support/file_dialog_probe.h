// Drives a file dialog as an operator would (typing a path into its name field) and watches from a
// thread of its own whether the GUI thread keeps answering meanwhile. Header-only: the tests that use
// it link Qt Widgets and Qt Test, the helper library does not.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace vxtest {

// Posts a call to the GUI thread again and again and waits for it. A call that waits longer than
// `bound` counts as a freeze: `onFreeze` then runs on the watching thread to undo the cause (letting go
// of a lease, say). When the GUI thread does not answer within another `bound` after that, the test
// cannot go on; the process ends with a message instead of hanging until the test's time-out.
class GuiThreadWatch {
  public:
    GuiThreadWatch(std::chrono::milliseconds bound, std::function<void()> onFreeze)
        : m_bound(bound), m_onFreeze(std::move(onFreeze)), m_thread([this] { watch(); }) {}
    ~GuiThreadWatch() {
        m_stop = true;
        m_thread.join();
    }
    GuiThreadWatch(const GuiThreadWatch&) = delete;
    GuiThreadWatch& operator=(const GuiThreadWatch&) = delete;

    bool froze() const { return m_froze; }

  private:
    void watch() {
        using Clock = std::chrono::steady_clock;
        while (!m_stop) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            QMetaObject::invokeMethod(
                qApp, [answered] { *answered = true; }, Qt::QueuedConnection);
            const auto posted = Clock::now();
            bool undone = false;
            while (!*answered && !m_stop) {
                const auto waited = Clock::now() - posted;
                if (!undone && waited > m_bound) {
                    m_froze = true;
                    undone = true;
                    if (m_onFreeze)
                        m_onFreeze();
                } else if (waited > 2 * m_bound) {
                    std::fprintf(stderr, "the GUI thread has not answered for %lld ms; giving up\n",
                                 static_cast<long long>(
                                     std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
                    std::_Exit(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    const std::chrono::milliseconds m_bound;
    const std::function<void()> m_onFreeze;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_froze{false};
    std::thread m_thread;
};

// Types `folder` and a slash into the dialog's emptied file name field, key by key as the operator does, and
// handles events until the dialog's model has finished loading that folder (or the deadline passes).
// The model reports a folder loaded after every entry of it has reached the GUI thread, so from then on
// the dialog has named (icon, type) each entry it lists, also those that its name filter hides.
inline bool typeFolderAndWaitUntilListed(QFileDialog& dialog, const QString& folder,
                                         std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!field || !model)
        return false;
    const QString wanted = QDir::cleanPath(folder);
    bool loaded = false;
    const QMetaObject::Connection watch =
        QObject::connect(model, &QFileSystemModel::directoryLoaded,
                         [&](const QString& path) { loaded = loaded || QDir::cleanPath(path) == wanted; });
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, wanted + QLatin1Char('/'));
    QElapsedTimer timer;
    timer.start();
    while (!loaded && timer.elapsed() < deadline.count())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(watch);
    return loaded;
}

} // namespace vxtest
