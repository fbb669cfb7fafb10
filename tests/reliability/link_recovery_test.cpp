// The acquisition thread reopens a link that went away while connected: a TCP peer that reset the
// connection, a serial device that vanished and came back under the same name. Values come back by
// themselves; until then reads fail and the link state says so.
#include "acquisition.h"
#include "app/settings.h"
#include "link_recovery.h"
#include "poll_table.h"
#include "sim_process.h"
#include "vxio.h"

#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using Link = vxtest::SimOptions::Link;

namespace {

constexpr unsigned kRegUab = 114; // U_AB, pinned to known values by the tests

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
    return vxtest::waitUntil(condition, limit);
}

// An acquisition thread with recovery over the library's guarded requests, as the session runs it.
struct RecoveringAcquisition {
    RecoveringAcquisition(CSettings& settings, bool tcp)
        : recovery(LinkEndpoint::fromSettings(settings, tcp), LinkCalls::library(tcp)),
          acquisition(snapshot, settings, recovery.wrap(guardedByLink(DeviceIo::library()).read03)) {
        snapshot.firmware = 14;
        snapshot.deviceType = 5;
    }
    CSnapshot snapshot;
    CLinkRecovery recovery;
    CAcquisition acquisition;
};

TEST(LinkRecovery, TcpLinkResetByThePeerIsReopenedAndValuesComeBack) {
    vxtest::SimProcess sim;
    sim.set(kRegUab, 401);
    CSettings settings;
    settings.set_tcp_adr("127.0.0.1");
    settings.tcp_port = sim.tcpPort();
    settings.modbus_responce = 1;
    DLL_SetIOTimeout(100);
    const std::u16string address = u"127.0.0.1";
    ASSERT_EQ(TCP_Open(address.c_str(), unsigned(sim.tcpPort())), IO_OK);

    RecoveringAcquisition rig(settings, true);
    ASSERT_TRUE(rig.acquisition.start());
    ASSERT_TRUE(waitFor([&] { return rig.snapshot.value(U_AB) == 401; }));

    ASSERT_EQ(sim.command("fault drop"), "ok");
    sim.set(kRegUab, 402);
    ASSERT_TRUE(waitFor([&] { return rig.snapshot.value(U_AB) == 402; }));
    EXPECT_EQ(rig.recovery.reopenCount(), 1u);
    EXPECT_FALSE(rig.recovery.linkDown());
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadOk);

    // A peer that resets every connection at its first request: reconnects at most once per second.
    ASSERT_EQ(sim.command("fault drop on"), "ok");
    const unsigned before = rig.recovery.reopenCount();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return rig.recovery.reopenCount() >= before + 2; }));
    std::this_thread::sleep_for(2s); // a window in which a faster retry would show
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const unsigned reopens = rig.recovery.reopenCount() - before;
    EXPECT_LE(reopens, unsigned(seconds) + 1) << reopens << " reopens in " << seconds << " s";
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadFailed);

    ASSERT_EQ(sim.command("fault drop off"), "ok");
    sim.set(kRegUab, 403);
    EXPECT_TRUE(waitFor([&] { return rig.snapshot.value(U_AB) == 403; }));

    rig.acquisition.stop();
    TCP_Close();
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

    CSettings settings;
    settings.set_com_name(port);
    settings.com_speed = 1;
    settings.com_bits = 3;
    settings.com_parity = 0;
    settings.com_stop = 0;
    settings.modbus_responce = 1;
    DLL_SetIOMode(0);
    DLL_SetIOTimeout(50);
    const std::u16string name = port.toStdU16String();
    ASSERT_EQ(COM_Open(name.c_str()), IO_OK);
    ASSERT_EQ(COM_Setup(1, 3, 0, 0), IO_OK);

    RecoveringAcquisition rig(settings, false);
    ASSERT_TRUE(rig.acquisition.start());
    ASSERT_TRUE(waitFor([&] { return rig.snapshot.value(U_AB) == 401; }));

    sim.reset(); // unplugged
    ASSERT_TRUE(waitFor([&] { return rig.recovery.linkDown(); }));
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadFailed);
    EXPECT_EQ(rig.recovery.reopenCount(), 0u);

    sim = std::make_unique<vxtest::SimProcess>(rtu); // plugged in again, on another pseudo-terminal
    sim->set(kRegUab, 402);
    pointLink(port, sim->serialPath());
    ASSERT_TRUE(waitFor([&] { return rig.snapshot.value(U_AB) == 402; }));
    EXPECT_EQ(rig.recovery.reopenCount(), 1u);
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkReadOk);

    rig.acquisition.stop();
    COM_Close();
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
