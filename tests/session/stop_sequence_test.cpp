// The stop sequence with workers running: the order in which they are stopped, and that the link
// closes only after every thread that makes requests has ended.
#include "session_rig.h"

#include "core/language.h"
#include "session/worker_handshake.h"
#include "vxio.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using namespace sessiontest;

namespace {

// A worker in the shape of the logging thread: runs while its alive flag is 1, reading the snapshot.
class SnapshotReader {
  public:
    // Keeps a reference, so the snapshot must outlive the reader.
    explicit SnapshotReader(const CSnapshot& snapshot) : m_snapshot(snapshot) {}
    bool start() {
        // The thread raises the flag itself and start waits for it. If stop wrote 0 before the
        // thread wrote 1, the 0 would be lost and the join would wait forever.
        m_thread = std::thread([this] {
            m_alive = 1;
            while (m_alive.load() == 1) {
                m_lastSeen = m_snapshot.value(P_SUM);
                std::this_thread::sleep_for(1ms);
            }
        });
        return waitUntilAlive(m_alive);
    }
    // May be called repeatedly, as the destructor does after a stop hook: once joined, the thread
    // is no longer joinable.
    void stop() {
        m_alive = 0;
        if (m_thread.joinable())
            m_thread.join();
    }
    ~SnapshotReader() { stop(); }

  private:
    const CSnapshot& m_snapshot;
    std::atomic<std::uint32_t> m_alive{0};
    std::atomic<std::uint32_t> m_lastSeen{0};
    std::thread m_thread;
};

// A worker in the shape of the parameter editor: makes its own requests until it is closed.
class RequestingEditor {
  public:
    void start() {
        m_thread = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                unsigned char data[10];
                // Only IO_ERR_IO is taken as a sign that the link was closed under the editor.
                // Other failures are ignored, and each request is counted whatever its result.
                if (MODBUS_Read03(1, 150, 2, data, sizeof data) == IO_ERR_IO)
                    m_sawClosedLink = true;
                ++m_requests;
            }
        });
    }
    // The stop request is seen between two reads, so the join returns only after the request under
    // way has finished. Without a started thread both steps do nothing.
    void close() {
        m_thread.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int requests() const { return m_requests.load(); }
    bool sawClosedLink() const { return m_sawClosedLink.load(); }

  private:
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_sawClosedLink{false};
    // Declared last so that it is destroyed first: its destructor stops and joins the thread while
    // the two atomics it writes still exist.
    std::jthread m_thread;
};

} // namespace

TEST(StopSequence, StopsEditorDisplayLoggingThenAcquisitionAndOnlyThenClosesTheLink) {
    SessionRig rig;
    rig.settings.db_bEnable = 1;
    std::vector<std::string> events;
    SnapshotReader display(rig.snapshot), logger(rig.snapshot);
    RequestingEditor editor;

    // What each stop hook sees of the threads that stop after it.
    auto note = [&](const std::string& name) {
        events.push_back(name + (rig.snapshot.acquisitionRunning.load() == 1 ? " acq" : "") +
                         (TCP_IsOpen() == 1 ? " open" : ""));
    };
    SessionHooks hooks;
    hooks.startDisplay = [&] {
        events.push_back("startDisplay");
        return display.start();
    };
    hooks.startLogging = [&] {
        events.push_back("startLogging");
        return logger.start();
    };
    hooks.onConnected = [&] { events.push_back("connected"); };
    hooks.closeParameterEditor = [&] {
        note("closeEditor");
        editor.close();
    };
    hooks.stopDisplay = [&] {
        note("stopDisplay");
        display.stop();
    };
    hooks.stopLogging = [&] {
        note("stopLogging");
        logger.stop();
    };
    hooks.onDisconnected = [&] {
        note("disconnected");
        EXPECT_EQ(rig.snapshot.value(U_AB), 0u);
        EXPECT_EQ(rig.snapshot.firmware.load(), 0u);
    };
    rig.session->setHooks(hooks);

    ASSERT_TRUE(rig.session->connect());
    editor.start();
    ASSERT_TRUE(vxtest::waitUntil([&] { return editor.requests() > 5 && rig.snapshot.value(U_AB) != 0; }));

    rig.session->disconnect();
    EXPECT_EQ(events,
              (std::vector<std::string>{"startDisplay", "startLogging", "connected", "closeEditor acq open",
                                        "stopDisplay acq open", "stopLogging acq open", "disconnected"}));
    EXPECT_FALSE(editor.sawClosedLink());
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST(StopSequence, LoggingIsNeitherStartedNorStoppedWhenDisabled) {
    SessionRig rig;
    rig.settings.db_bEnable = 0;
    int loggingCalls = 0;
    SessionHooks hooks;
    // Counts the call but still reports success, so a wrongly started logger shows up in the count
    // and not as a failed connection.
    hooks.startLogging = [&] { return ++loggingCalls > 0; };
    hooks.stopLogging = [&] { ++loggingCalls; };
    rig.session->setHooks(hooks);
    ASSERT_TRUE(rig.session->connect());
    rig.session->disconnect();
    EXPECT_EQ(loggingCalls, 0);
}

TEST(StopSequence, AWorkerThatDoesNotStartAbortsTheConnection) {
    SessionRig rig;
    int stops = 0;
    SessionHooks hooks;
    hooks.startDisplay = [] { return false; };
    hooks.stopDisplay = [&] { ++stops; };
    hooks.onConnected = [] { ADD_FAILURE() << "must not count as connected"; };
    rig.session->setHooks(hooks);

    EXPECT_FALSE(rig.session->connect());
    EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::ThreadStartFailed)}));
    // The stop hook runs once although its start reported failure, so stop hooks must cope with a
    // worker that never came up.
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(rig.session->connected());
    EXPECT_EQ(rig.snapshot.acquisitionRunning.load(), 0u);
    EXPECT_EQ(TCP_IsOpen(), 0);
}

TEST(StopSequence, DestroyingAConnectedSessionStopsItsThreadAndClosesTheLink) {
    SessionRig rig;
    rig.settings.modbus_timeout = 20;
    ASSERT_TRUE(rig.session->connect());
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.linkState.load() == kLinkReadOk; }));
    rig.sim().command("fault silent on"); // the thread is inside a read most of the time
    rig.session.reset();
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_EQ(rig.snapshot.acquisitionRunning.load(), 0u);
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkNotConnected);
}

// A stop asked while connecting (a termination signal, set from its handler while the GUI thread waits
// in a request) lets the request in flight end and sends nothing more: no retry, no further pass, no
// worker started, and the session is idle again without a failure message.
TEST(StopSequence, AStopAskedWhileConnectingGivesUpAfterTheRequestInFlight) {
    const struct {
        const char* when;
        bool beforeConnect; // otherwise inside the first identification request
        int requests;
    } cases[] = {{"before the link opens", true, 0}, {"during identification", false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        SessionRig rig({.extraArgs = {"--silent"}}); // 5 passes of 3 attempts if nothing stopped them
        std::atomic<bool> stop{c.beforeConnect};
        std::atomic<int> requests{0};
        DeviceIo counted = rig.counter.io();
        rig.session->setDeviceIo(DeviceIo{
            [&](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
                ++requests;
                stop = true;
                return counted.read03(unit, reg, count, data, size);
            },
            counted.write06,
        });
        rig.session->setStopFlag(&stop);
        SessionHooks hooks;
        hooks.startDisplay = [] { return ADD_FAILURE() << "a worker started", false; };
        rig.session->setHooks(hooks);

        EXPECT_FALSE(rig.session->connect());
        EXPECT_EQ(requests.load(), c.requests);
        EXPECT_TRUE(rig.ui.errors.empty()) << rig.ui.errors.front().toStdString();
        EXPECT_FALSE(rig.session->connected());
        EXPECT_EQ(rig.ui.progressClosed, 1);
        EXPECT_EQ(TCP_IsOpen(), 0);
        EXPECT_EQ(rig.snapshot.deviceType.load(), 0u);
    }
}

// A confirmed device command makes no further attempt once a stop is asked, and says that it failed.
TEST(StopSequence, ACommandMakesNoAttemptAfterAStopIsAsked) {
    SessionRig rig;
    std::atomic<bool> stop{false};
    rig.session->setStopFlag(&stop);
    ASSERT_TRUE(rig.session->connect());
    stop = true;
    rig.counter.reset();
    EXPECT_EQ(rig.session->relayOn(), CommandResult::Failed);
    EXPECT_EQ(rig.counter.writes(), 0);
    EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::RelayOnFailed)}));
    rig.session->disconnect();
    EXPECT_EQ(TCP_IsOpen(), 0);
}
