#include "parameters/ui/walk_runner.h"

#include "core/language.h"
#include "widgets/off_gui_thread.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QWidget>
#include <memory>

CWalkRunner::CWalkRunner(QWidget* owner) : QObject(owner), m_owner(owner) {}

WalkEnd CWalkRunner::run(const QString& progressText, const Walk& walk) {
    m_stop = false;
    CProgressWnd progress(m_owner, S(Str::LinkCaption), progressText);
    progress.setObjectName(QStringLiteral("walkProgress"));
    // Input stays open: the editor disables its controls meanwhile, and the main window's disconnect
    // must be able to end the walk.
    COffGuiThread thread(WaitInput::Open, &progress);

    WalkCallbacks cb;
    cb.stop = &m_stop;
    cb.ask = [this, &thread](const QString& text) {
        // Owned by the call: a stop abandons the wait while the question may still be open.
        auto answer = std::make_shared<ItemAnswer>(ItemAnswer::Cancel);
        const bool answered = thread.callAndWait([this, answer, question = text.toStdU16String()] {
            if (m_stop || !m_ask)
                return;
            m_questionDepth = vxOpenMessageCount();
            m_questionOpen = true;
            *answer = m_ask(QString::fromStdU16String(question));
            m_questionOpen = false;
        });
        return answered && !m_stop ? *answer : ItemAnswer::Cancel;
    };
    cb.itemUpdated = [this, &thread](std::size_t g, std::size_t i, const ParamItem& item) {
        thread.post([this, g, i, state = item.state()] {
            if (m_updated)
                m_updated(g, i, state);
        });
    };

    WalkEnd end = WalkEnd::Cancelled;
    m_thread = &thread;
    thread.run([&] { end = walk(cb); }); // every item update has reached the GUI when it returns
    m_thread = nullptr;
    return end;
}

void CWalkRunner::requestStop() {
    m_stop = true;
    if (!m_thread)
        return;
    // The worker may be waiting for the question's answer while this thread is about to wait for the
    // worker: it stops waiting, and the question goes as if cancelled.
    m_thread->abandonGuiWaits();
    if (m_questionOpen)
        vxCancelOpenMessages(m_questionDepth);
}

void CWalkRunner::waitUntilEnded() {
    if (m_thread)
        m_thread->waitUntilEnded();
}
