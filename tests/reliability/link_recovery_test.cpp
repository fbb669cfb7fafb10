// A connected session reopens a link that went away by itself: a TCP peer that reset the connection, a
// serial device that vanished and came back under the same name. Values come back by themselves; until
// then reads fail and the link state says so.
#include "core/port_name.h"
#include "core/settings.h"
#include "session/link_recovery.h"
#include "session/poll_table.h"
#include "session/session.h"
#include "sim_process.h"
#include "vxio.h"
#include "wait_until.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using Link = vxtest::SimOptions::Link;

namespace {

constexpr unsigned kRegUab = 114; // U_AB, pinned to known values by the tests

class QuietUi : public ISessionUi {
  public:
    void showProgress(const QString&) override {}
    void setProgressText(const QString&) override {}
    void closeProgress() override {}
    void showError(const QString& text, SessionError) override { ADD_FAILURE() << text.toStdString(); }
    bool confirm(const QString&) override { return true; }
    void pause(std::chrono::milliseconds) override {}
};

// A session as the program runs it, without its fixed pauses.
struct SessionRig {
    SessionRig() {
        settings.modbus_responce = 1;
        settings.modbus_timeout = 50;
    }
    bool connect() {
        session.setTimings(SessionTimings{0ms, 0ms, 200ms, 0ms});
        return session.connect();
    }
    unsigned reopens() const { return session.linkRecovery() ? session.linkRecovery()->reopenCount() : 0; }
    bool linkDown() const { return session.linkRecovery() && session.linkRecovery()->linkDown(); }

    CSettings settings;
    CSnapshot snapshot;
    QuietUi ui;
    CSession session{settings, snapshot, ui};
};

TEST(LinkRecovery, TcpLinkResetByThePeerIsReopenedAndValuesComeBack) {
    vxtest::SimProcess sim;
    sim.set(kRegUab, 401);
    SessionRig rig;
    rig.settings.set_com_name(QString::fromLatin1(kTcpLinkName));
    rig.settings.set_tcp_adr("127.0.0.1");
    rig.settings.tcp_port = sim.tcpPort();
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) == 401; }));

    ASSERT_EQ(sim.command("fault drop"), "ok");
    sim.set(kRegUab, 402);
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) == 402; }));
    EXPECT_EQ(rig.reopens(), 1u);
    EXPECT_FALSE(rig.linkDown());
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadOk);

    // A peer that resets every connection at its first request: reconnects at most once per second.
    ASSERT_EQ(sim.command("fault drop on"), "ok");
    const unsigned before = rig.reopens();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.reopens() >= before + 2; }));
    std::this_thread::sleep_for(2s); // a window in which a faster retry would show
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const unsigned reopens = rig.reopens() - before;
    EXPECT_LE(reopens, unsigned(seconds) + 1) << reopens << " reopens in " << seconds << " s";
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadFailed);

    // Disconnecting in the middle of it leaves nothing open.
    rig.session.disconnect();
    EXPECT_EQ(TCP_IsOpen(), 0);
    EXPECT_EQ(rig.session.linkRecovery(), nullptr);

    ASSERT_EQ(sim.command("fault drop off"), "ok");
    sim.set(kRegUab, 403);
    ASSERT_TRUE(rig.connect());
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) == 403; }));
    rig.session.disconnect();
}

// The port is named by a link that follows the device, as udev's by-id names follow a USB adapter.
void pointLink(const QString& link, const std::string& target) {
    const QString temporary = link + ".new";
    QFile::remove(temporary);
    ASSERT_TRUE(QFile::link(QString::fromStdString(target), temporary));
    ASSERT_EQ(std::rename(temporary.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
}

TEST(LinkRecovery, SerialDeviceThatVanishesIsReopenedWhenItComesBack) {
    vxtest::SimOptions rtu;
    rtu.link = Link::SerialRtu;
    auto sim = std::make_unique<vxtest::SimProcess>(rtu);
    sim->set(kRegUab, 401);
    QTemporaryDir dir;
    const QString port = dir.filePath("ttyVX742");
    pointLink(port, sim->serialPath());

    SessionRig rig;
    rig.settings.set_com_name(port);
    rig.settings.com_speed = 1;
    rig.settings.com_bits = 3;
    rig.settings.com_parity = 0;
    rig.settings.com_stop = 0;
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) == 401; }));

    sim.reset(); // unplugged
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.linkDown(); }));
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadFailed);
    EXPECT_EQ(rig.reopens(), 0u);

    sim = std::make_unique<vxtest::SimProcess>(rtu); // plugged in again, on another pseudo-terminal
    sim->set(kRegUab, 402);
    pointLink(port, sim->serialPath());
    ASSERT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) == 402; }));
    EXPECT_EQ(rig.reopens(), 1u);
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadOk);

    rig.session.disconnect();
    EXPECT_EQ(COM_IsOpen(), 0);
}

// Decisions of the recovery on a scripted link and clock: what a real port cannot do on demand.
struct ScriptedLink {
    bool open = true;
    bool opensSucceed = true;
    int opens = 0;
    int closes = 0;
    CLinkRecovery::Clock::time_point now{};
    LinkCalls calls() {
        return LinkCalls{[this] { return open; },
                         [this](const LinkEndpoint&) {
                             ++opens;
                             open = opensSucceed;
                             return opensSucceed;
                         },
                         [this] {
                             ++closes;
                             open = false;
                         }};
    }
    std::function<CLinkRecovery::Clock::time_point()> clock() {
        return [this] { return now; };
    }
};

TEST(LinkRecoveryRules, TcpRetriesAtMostOncePerSecondAndStopsOnceOpen) {
    ScriptedLink link;
    LinkEndpoint tcp;
    tcp.tcp = true;
    CLinkRecovery recovery(tcp, link.calls(), link.clock());

    recovery.beforeRead();
    EXPECT_EQ(link.opens, 0) << "an open link is left alone";

    link.open = false; // the library closed it after a failed send
    link.opensSucceed = false;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 1) << "the first attempt is at once";
    link.now += 999ms;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 1);
    link.now += 1ms;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 2);
    EXPECT_TRUE(recovery.linkDown());

    link.opensSucceed = true;
    link.now += 1s;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 3);
    EXPECT_FALSE(recovery.linkDown());
    EXPECT_EQ(recovery.reopenCount(), 1u);

    link.open = false; // closed again at once: the limit also holds across a successful reopen
    link.now += 500ms;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 3);
    // time-outs and bad frames never close a TCP link from here
    for (int i = 0; i < 20; ++i)
        recovery.afterRead(IO_ERR_IO);
    EXPECT_EQ(link.closes, 0);
}

TEST(LinkRecoveryRules, SerialPortClosesAfterConsecutivePortFailuresOnly) {
    ScriptedLink link;
    CLinkRecovery recovery(LinkEndpoint{}, link.calls(), link.clock());

    for (int result : {IO_ERR_IO, IO_ERR_IO, IO_ERR_IO, IO_ERR_IO, IO_ERR_TIMEOUT, IO_ERR_IO, IO_ERR_IO,
                       IO_ERR_CHECKSUM, 4})
        recovery.afterRead(result);
    EXPECT_EQ(link.closes, 0) << "time-outs, bad frames and good reads are no vanished port";

    for (unsigned i = 0; i < CLinkRecovery::kSerialVanishedAfter; ++i)
        recovery.afterRead(IO_ERR_IO);
    EXPECT_EQ(link.closes, 1);
    EXPECT_TRUE(recovery.linkDown());

    link.opensSucceed = false;
    recovery.beforeRead();
    link.now += CLinkRecovery::kSerialRetryInterval / 2;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 1);
    link.opensSucceed = true;
    link.now += CLinkRecovery::kSerialRetryInterval;
    recovery.beforeRead();
    EXPECT_EQ(link.opens, 2);
    EXPECT_FALSE(recovery.linkDown());
    EXPECT_EQ(link.closes, 1);
}

} // namespace
