#pragma once
// Runs a walk over the parameters on a worker thread while the progress window shows and the GUI keeps
// repainting. Questions of the walk are asked on the GUI thread while the worker waits for the answer;
// item updates reach the GUI thread as plain values (no texts shared between the threads).
#include "parameters/model/param_transfer.h"

#include <QObject>
#include <atomic>
#include <cstddef>
#include <functional>

class COffGuiThread;
class QWidget;

class CWalkRunner : public QObject {
    Q_OBJECT
  public:
    using Walk = std::function<WalkEnd(const WalkCallbacks&)>;
    using Ask = std::function<ItemAnswer(const QString& text)>;
    using Updated = std::function<void(std::size_t group, std::size_t index, const ParamItemState& state)>;

    explicit CWalkRunner(QWidget* owner);

    // Both run on the GUI thread.
    void setAsk(Ask ask) { m_ask = std::move(ask); }
    void setUpdated(Updated updated) { m_updated = std::move(updated); }

    // Shows the progress window (caption "Link", the given text), runs the walk off the GUI thread and
    // returns when it ended, with the progress window gone. Not re-entrant.
    WalkEnd run(const QString& progressText, const Walk& walk);

    bool isRunning() const { return m_thread != nullptr; }
    // On the GUI thread. The walk ends before its next item: a question not yet shown is answered Cancel
    // without being shown, one that is open is closed as cancelled, and the worker no longer waits for
    // it, so waitUntilEnded may follow even inside that question's own loop.
    void requestStop();
    // Processes GUI events until the worker of a running walk has finished (no more device requests).
    void waitUntilEnded();

  private:
    QWidget* m_owner;
    Ask m_ask;
    Updated m_updated;
    std::atomic<bool> m_stop{false};
    COffGuiThread* m_thread = nullptr; // while a walk runs
    bool m_questionOpen = false;       // GUI thread: the walk's question is being asked
    std::size_t m_questionDepth = 0;   // open message boxes before the question
};
