#include "walk_runner.h"

#include "language.h"
#include "off_gui_thread.h"
#include "progresswnd.h"

#include <QWidget>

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
        ItemAnswer answer = ItemAnswer::Cancel;
        thread.callAndWait([&] {
            if (!m_stop && m_ask)
                answer = m_ask(text);
        });
        return answer;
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

void CWalkRunner::waitUntilEnded() {
    if (m_thread)
        m_thread->waitUntilEnded();
}
