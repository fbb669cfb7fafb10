/*
 * Runs a job off the GUI thread while a modal window shows the text and, when progress is given, a
 * timer on the GUI thread reads its counters. The worker and this window share nothing but the
 * ReadProgress: the job advances the counts, the Cancel button sets the stop flag.
 */
#include "database/ui/db_wait_window.h"

#include "core/language.h"
#include "database/viewer_model/viewer_model.h"
#include "database/viewer_model/viewer_texts.h"
#include "widgets/off_gui_thread.h"
#include "widgets/progresswnd.h"

#include <QElapsedTimer>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

namespace {

// A negative rowsCounted means the total is not known yet and is shown as "?", so 50 rows read
// with a count of -1 gives "50" and "?".
QString progressLine(const ReadProgress& progress) {
    const QLocale locale;
    const int counted = progress.rowsCounted.load();
    return viewerText(ViewerText::RowsRead)
        .arg(locale.toString(progress.rowsRead.load()),
             counted < 0 ? QStringLiteral("?") : locale.toString(counted));
}

} // namespace

void runWithWaitWindow(QWidget* owner, const QString& text, const std::function<void()>& job,
                       ReadProgress* progress, std::chrono::milliseconds moment) {
    CProgressWnd wait(owner, S(Str::DatabaseViewerCaption), text);
    QPushButton* cancel = nullptr;
    if (progress) {
        cancel = new QPushButton(viewerText(ViewerText::CancelRead), &wait);
        cancel->setObjectName(QStringLiteral("cancelRead"));
        cancel->hide();
        wait.layout()->addWidget(cancel);
        // Only raises the flag; the window stays until the job itself returns. The disabled button
        // shows that the click was taken.
        QObject::connect(cancel, &QPushButton::clicked, &wait, [progress, cancel] {
            progress->stop = true;
            cancel->setEnabled(false);
        });
    }
    QElapsedTimer running;
    running.start();
    QTimer tick;
    if (progress) {
        // The captured locals stay alive because runOffGuiThread() below returns only after the
        // job has ended. With the default moment of 400 ms, the ticks at about 100, 200 and 300 ms
        // change nothing, so a short job never flashes the button.
        QObject::connect(&tick, &QTimer::timeout, &wait, [&] {
            if (running.elapsed() < moment.count())
                return;
            wait.setText(text + u'\n' + progressLine(*progress));
            if (!cancel->isVisible())
                cancel->show();
        });
        tick.start(100);
    }
    // Input to other windows is refused by the modal wait window, not kept for later.
    runOffGuiThread(WaitInput::ModalWindow, job, &wait);
    tick.stop();
}
