// Work off the GUI thread: what reaches the GUI thread and when, the wait window, a wait for the end
// from a handler the nested loop called, and calls from a worker dropped with their receiver.
#include "widgets/gui_thread_calls.h"
#include "widgets/off_gui_thread.h"
#include "widgets/progresswnd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

bool onGuiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

TEST(OffGuiThread, PostedCallsRunOnTheGuiThreadInOrderBeforeRunReturns) {
    constexpr int kCalls = 500;
    COffGuiThread thread(WaitInput::Deferred);
    std::vector<int> seen; // GUI thread only
    bool allOnGui = true;
    bool workOnGui = true;
    int result = 0; // written by the work, read after run()
    thread.run([&] {
        workOnGui = onGuiThread();
        for (int i = 0; i < kCalls; ++i)
            thread.post([&seen, &allOnGui, i] {
                allOnGui = allOnGui && onGuiThread();
                seen.push_back(i);
            });
        result = 42;
    });
    EXPECT_FALSE(workOnGui);
    EXPECT_TRUE(allOnGui);
    EXPECT_EQ(result, 42);
    ASSERT_EQ(seen.size(), std::size_t(kCalls));
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i);
    EXPECT_FALSE(thread.isRunning());
}

TEST(OffGuiThread, CallAndWaitHandsTheGuiThreadsAnswerToTheWork) {
    COffGuiThread thread(WaitInput::Open);
    std::vector<int> answers; // written by the work
    int asked = 0;            // GUI thread only
    thread.run([&] {
        for (int i = 0; i < 20; ++i) {
            int answer = -1;
            thread.callAndWait([&] { answer = onGuiThread() ? ++asked * 10 : 0; });
            answers.push_back(answer);
        }
    });
    ASSERT_EQ(answers.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(answers[std::size_t(i)], (i + 1) * 10);
}

TEST(OffGuiThread, TheWaitWindowShowsWhileTheWorkRunsModalOnlyWhenAsked) {
    const struct {
        WaitInput input;
        bool modal;
    } cases[] = {{WaitInput::ModalWindow, true}, {WaitInput::Open, false}, {WaitInput::Deferred, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.input));
        QWidget owner;
        owner.show();
        CProgressWnd window(&owner, QStringLiteral("Caption"), QStringLiteral("Working"));
        COffGuiThread thread(c.input, &window);
        bool visible = false;
        QWidget* modal = nullptr;
        thread.run([&] {
            thread.callAndWait([&] {
                visible = window.isVisible();
                modal = QApplication::activeModalWidget();
            });
        });
        EXPECT_TRUE(visible);
        EXPECT_EQ(modal, c.modal ? &window : nullptr);
        EXPECT_FALSE(window.isVisible());
    }
}

// As when the device link goes while a walk runs: a timer (GUI thread) asks the work to stop and waits
// for its end before it goes on, while run() waits further down the stack.
TEST(OffGuiThread, AHandlerWaitsForTheEndOfTheWorkBelowIt) {
    COffGuiThread thread(WaitInput::Open);
    std::atomic<bool> stop{false};
    std::atomic<bool> workEnded{false};
    bool endedWhenWaitReturned = false;
    bool runningWhenWaitReturned = false;
    int lastPosted = 0; // GUI thread only
    int postedWhenWaitReturned = 0;
    QTimer stopper;
    stopper.setSingleShot(true);
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        stop = true;
        thread.waitUntilEnded();
        endedWhenWaitReturned = workEnded;
        runningWhenWaitReturned = thread.isRunning();
        postedWhenWaitReturned = lastPosted;
    });
    thread.run([&] {
        int n = 0;
        thread.callAndWait([&] { stopper.start(0); });
        while (!stop)
            thread.callAndWait([&lastPosted, i = ++n] { lastPosted = i; });
        thread.post([&lastPosted] { lastPosted = -1; });
        workEnded = true;
    });
    EXPECT_TRUE(endedWhenWaitReturned);
    EXPECT_TRUE(runningWhenWaitReturned);
    EXPECT_EQ(postedWhenWaitReturned, -1); // the calls the work posted had all run
    thread.waitUntilEnded();               // after the end it returns at once
}

// Showing the window handles events: a handler run then that waits for the end must find the work running.
TEST(OffGuiThread, AHandlerRunWhileTheWindowIsShownWaitsForTheWork) {
    QWidget owner;
    owner.show();
    CProgressWnd window(&owner, QStringLiteral("Caption"), QStringLiteral("Working"));
    COffGuiThread thread(WaitInput::Open, &window);
    std::atomic<bool> workRan{false};
    bool waited = false;
    bool ranWhenWaited = false;
    QTimer handler;
    handler.setSingleShot(true);
    QObject::connect(&handler, &QTimer::timeout, [&] {
        thread.waitUntilEnded();
        waited = true;
        ranWhenWaited = workRan;
    });
    handler.start(0);
    thread.run([&] { workRan = true; });
    EXPECT_TRUE(waited);
    EXPECT_TRUE(ranWhenWaited);
}

TEST(OffGuiThread, RunsAgainAfterItEnded) {
    COffGuiThread thread(WaitInput::Deferred);
    int runs = 0;
    for (int i = 0; i < 3; ++i)
        thread.run([&] { thread.callAndWait([&] { ++runs; }); });
    EXPECT_EQ(runs, 3);
}

TEST(OffGuiThread, APauseLetsItsTimeAndTheTimersInItPass) {
    const std::chrono::milliseconds pause(50);
    int fired = 0;
    QTimer::singleShot(0, [&] { ++fired; });
    QElapsedTimer elapsed;
    elapsed.start();
    pauseResponsive(pause, WaitInput::Deferred);
    EXPECT_GE(elapsed.elapsed(), pause.count());
    EXPECT_EQ(fired, 1);
}

TEST(GuiThreadCalls, CallsStillQueuedWhenTheObjectGoesAreDropped) {
    bool ran = false;
    auto* calls = new CGuiThreadCalls;
    std::thread([&] { calls->post([&ran] { ran = true; }); }).join();
    delete calls;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // The same posting with the object kept runs the call.
    CGuiThreadCalls kept;
    std::thread([&] { kept.post([&ran] { ran = true; }); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}
