// The wait on the thread of a QCoreApplication: the events due there are handled while it waits (a
// widget test waits for a timer, a paint or a queued signal).
#include "wait_until.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

class WaitUntilWithQt : public testing::Test {
  protected:
    void SetUp() override { app = std::make_unique<QCoreApplication>(argc, argv); }
    void TearDown() override { app.reset(); }

    int argc = 1;
    char name[16] = "wait_until_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

TEST_F(WaitUntilWithQt, HandlesTimersOfTheWaitingThread) {
    bool fired = false;
    QTimer::singleShot(0, app.get(), [&] { fired = true; });
    EXPECT_TRUE(vxtest::waitUntil([&] { return fired; }));
}

TEST_F(WaitUntilWithQt, HandlesSignalsQueuedFromAnotherThread) {
    bool delivered = false;
    std::jthread sender([&] {
        QMetaObject::invokeMethod(
            app.get(), [&] { delivered = true; }, Qt::QueuedConnection);
    });
    sender.join();
    EXPECT_TRUE(vxtest::waitUntil([&] { return delivered; }));
}

} // namespace
