// Drives a file dialog as an operator would (typing a path into its name field) and watches from a
// thread of its own whether the GUI thread keeps answering meanwhile. Header-only: the tests that use
// it link Qt Widgets and Qt Test, the helper library does not.
#pragma once

#include "wait_until.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

namespace vxtest {

// Counts the beats of a timer on the GUI thread from a thread of its own. Beats that stop for longer
// than `bound` count as a freeze: `onFreeze` then runs on the watching thread to undo the cause (letting
// go of a lease, say). When the GUI thread does not beat within another `bound` after that, the test
// cannot go on; the process ends with a message instead of hanging until the test's time-out. (A
// counter rather than calls posted from the watching thread: nothing but an atomic crosses the threads.)
class GuiThreadWatch {
  public:
    GuiThreadWatch(std::chrono::milliseconds bound, std::function<void()> onFreeze)
        : m_bound(bound), m_onFreeze(std::move(onFreeze)) {
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_beats.fetch_add(1); });
        m_beat.start(5);
        m_thread = std::thread([this] { watch(); });
    }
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
        unsigned seen = m_beats;
        auto since = Clock::now();
        bool undone = false;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (const unsigned beats = m_beats; beats != seen) {
                seen = beats;
                since = Clock::now();
                undone = false;
                continue;
            }
            const auto waited = Clock::now() - since;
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
        }
    }

    const std::chrono::milliseconds m_bound;
    const std::function<void()> m_onFreeze;
    QTimer m_beat;
    std::atomic<unsigned> m_beats{0};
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
    vxtest::waitUntil([&] { return loaded; }, deadline);
    QObject::disconnect(watch);
    return loaded;
}

} // namespace vxtest
