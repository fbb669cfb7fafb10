// A disconnect or quit posted while a parameter walk asks its per-item question (a timer, a stop signal)
// runs inside that question's own loop, while the walk's worker waits for the answer. The stop must end
// the walk and the editor there and then, with the question closed as cancelled, instead of waiting for
// a worker that waits for the GUI thread.
#include "core/language.h"
#include "core/settings.h"
#include "parameters/ui/settdevdlg.h"
#include "sim_process.h"
#include "vxio.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(WalkQuestionStop, AStopPostedWhileTheQuestionIsOpenEndsTheWalkAndTheEditor) {
    CLanguage::set(CLanguage::kEnglish);
    CSettings::instance().modbus_adr = 1;
    CSettings::instance().modbus_responce = 1;
    DLL_SetIOTimeout(300);
    vxtest::SimProcess sim({.extraArgs = {"--silent"}}); // the first read fails and asks
    ASSERT_EQ(TCP_Open(u"127.0.0.1", unsigned(sim.tcpPort())), 0);

    bool questionSeen = false;
    bool stopReturned = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (questionSeen || !qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return;
        questionSeen = true;
        // What the stop sequence of a disconnect does first, here inside the question's loop.
        CSettDevDlg::closeWithoutQuestions();
        stopReturned = true;
    });
    watch.start(5);

    CSettDevDlg* editor = CSettDevDlg::open(14, true); // the first read walk runs before it shows
    watch.stop();
    TCP_Close();

    EXPECT_TRUE(questionSeen);
    EXPECT_TRUE(stopReturned);
    EXPECT_EQ(editor, nullptr) << "the editor opened after the stop";
    EXPECT_EQ(CSettDevDlg::instance(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a question is still open";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
