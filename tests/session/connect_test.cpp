// Connecting: link kinds, identification, live values, and the idle state after a disconnect or a
// refused connection.
#include "session_rig.h"

#include "core/language.h"
#include "core/port_name.h"
#include "vxio.h"

#include <gtest/gtest.h>

using namespace sessiontest;
using Link = vxtest::SimOptions::Link;

namespace {

// Asks the transport library itself, so a link left open shows even if the session believes it is
// closed.
bool linkOpen() {
    return TCP_IsOpen() == 1 || COM_IsOpen() == 1;
}

// Idle means no link, no identified device and every polled entry back at zero, values and error
// counts alike. Everything is read once without waiting, so the session must have finished its
// cleanup by the time connect() or disconnect() returns.
void expectIdle(const SessionRig& rig) {
    EXPECT_FALSE(rig.session->connected());
    EXPECT_FALSE(linkOpen());
    EXPECT_EQ(rig.snapshot.deviceType.load(), 0u);
    EXPECT_EQ(rig.snapshot.firmware.load(), 0u);
    EXPECT_EQ(rig.snapshot.linkState.load(), kLinkNotConnected);
    EXPECT_EQ(rig.snapshot.acquisitionRunning.load(), 0u);
    for (unsigned i = 0; i < kPollCount; ++i) {
        EXPECT_EQ(rig.snapshot.value(PollIndex(i)), 0u) << "entry " << i;
        EXPECT_EQ(rig.snapshot.errCount(PollIndex(i)), 0u) << "entry " << i;
    }
}

struct AcceptCase {
    Link link;
    int firmware;
};

class Accepted : public ::testing::TestWithParam<AcceptCase> {};

} // namespace

// Follows one session from connect through live values to disconnect, for both link kinds and both
// ends of the accepted firmware range.
TEST_P(Accepted, ConnectsShowsLiveValuesAndDisconnectsToIdle) {
    vxtest::SimOptions options;
    options.link = GetParam().link;
    options.firmware = GetParam().firmware;
    SessionRig rig(options);

    // The error list is checked for being empty before its first text is taken, as a failed
    // connect might leave none.
    ASSERT_TRUE(rig.session->connect()) << (rig.ui.errors.empty() ? "" : rig.ui.errors[0].toStdString());
    EXPECT_TRUE(rig.session->connected());
    EXPECT_TRUE(rig.ui.errors.empty());
    EXPECT_EQ(rig.snapshot.deviceType.load(), 5u);
    EXPECT_EQ(rig.snapshot.firmware.load(), unsigned(GetParam().firmware));
    EXPECT_EQ(rig.snapshot.acquisitionRunning.load(), 1u);
    // The progress window starts with an empty text, then names each step in order.
    EXPECT_EQ(rig.ui.progressTexts,
              (std::vector<QString>{QString(), S(Str::OpeningPort), S(Str::FindingDevice)}));
    EXPECT_EQ(rig.ui.progressClosed, 1);

    // Values arrive and follow the device.
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(U_AB) != 0; }));
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.linkState.load() == kLinkReadOk; }));
    // Changing the device after the connect proves that polling goes on, rather than one first
    // read having filled the snapshot.
    rig.sim().set(152, 77); // P_ind
    rig.sim().command("alarm 3 on");
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.value(P_ind) == 77; }));
    EXPECT_TRUE(vxtest::waitUntil([&] { return (rig.snapshot.value(ALARMS) & 0x8u) != 0; }));
    EXPECT_TRUE(vxtest::waitUntil([&] { return rig.snapshot.pollRate.load() > 0.0f; }));

    // Only the texts are cleared; progressClosed keeps its 1 from the connect, which is why 2 is
    // expected after the toggle.
    rig.ui.progressTexts.clear();
    // On a connected session toggle() disconnects.
    rig.session->toggle();
    EXPECT_EQ(rig.ui.progressTexts, (std::vector<QString>{QString(), S(Str::ClosingPort)}));
    EXPECT_EQ(rig.ui.progressClosed, 2);
    // Checked here because expectIdle() does not look at the poll rate.
    EXPECT_EQ(rig.snapshot.pollRate.load(), 0.0f);
    expectIdle(rig);
}

INSTANTIATE_TEST_SUITE_P(Firmware10And19, Accepted,
                         ::testing::Values(AcceptCase{Link::Tcp, 10}, AcceptCase{Link::Tcp, 19},
                                           AcceptCase{Link::SerialRtu, 10}, AcceptCase{Link::SerialRtu, 19}),
                         [](const auto& info) {
                             // Builds names from the link and the firmware, ending for example in
                             // "Fw10"; they must differ within the suite.
                             return linkName(info.param.link) + "Fw" + std::to_string(info.param.firmware);
                         });

namespace {

// expectedReads comes from five identification passes. A complete answer from an unsupported
// device ends its pass at once, so 5 reads are made even with modbusResponce 3. A silent device
// uses every attempt of each pass: 5 * 3 = 15, 5 * 2 = 10, and with 0 still one attempt per pass,
// 5.
struct RefuseCase {
    const char* name;
    Link link;
    int type;
    int firmware;
    std::vector<std::string> extraArgs;
    int modbusResponce;
    int expectedReads;
};

class Refused : public ::testing::TestWithParam<RefuseCase> {};

} // namespace

TEST_P(Refused, ReportsIdentificationFailureAfterTheConfiguredAttemptsAndStaysIdle) {
    const RefuseCase& c = GetParam();
    vxtest::SimOptions options;
    options.link = c.link;
    options.type = c.type;
    options.firmware = c.firmware;
    options.extraArgs = c.extraArgs;
    SessionRig rig(options);
    rig.settings.modbus_responce = c.modbusResponce;
    // A short time-out matters for the silent cases, where up to 15 reads each wait for an answer
    // that does not come.
    rig.settings.modbus_timeout = 30;

    EXPECT_FALSE(rig.session->connect());
    EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::IdentifyFailed)}));
    EXPECT_EQ(rig.counter.reads(), c.expectedReads);
    // Equal to the total above, so every read went to register 0, the identification, and polling
    // never began.
    EXPECT_EQ(rig.counter.readsOf(0), c.expectedReads);
    EXPECT_EQ(rig.ui.progressTexts, (std::vector<QString>{QString(), S(Str::OpeningPort),
                                                          S(Str::FindingDevice), S(Str::ClosingPort)}));
    // Each progress window shown must also be closed on the failure path.
    EXPECT_EQ(rig.ui.progressShown, rig.ui.progressClosed);
    expectIdle(rig);
}

INSTANTIATE_TEST_SUITE_P(
    UnsupportedOrSilent, Refused,
    ::testing::Values(RefuseCase{"TcpFirmware20", Link::Tcp, 5, 20, {}, 3, 5},
                      RefuseCase{"TcpFirmware9", Link::Tcp, 5, 9, {}, 3, 5},
                      RefuseCase{"RtuType4", Link::SerialRtu, 4, 14, {}, 3, 5},
                      RefuseCase{"TcpSilentResponce3", Link::Tcp, 5, 14, {"--silent"}, 3, 15},
                      RefuseCase{"TcpSilentResponce0", Link::Tcp, 5, 14, {"--silent"}, 0, 5},
                      RefuseCase{"RtuSilentResponce2", Link::SerialRtu, 5, 14, {"--silent"}, 2, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// An identification answer that holds only the type word is a failed attempt, asked again within the
// pass, never an unsupported device.
TEST(Identification, AShortAnswerIsAFailedAttempt) {
    // With one short answer the second read succeeds, hence 2 reads. 1000 is simply more than the
    // 15 reads a failing connect makes, so the supply never runs out.
    const struct {
        const char* name;
        int shortAnswers;
        bool connects;
        int reads;
    } cases[] = {
        {"first answer short", 1, true, 2},
        {"every answer short", 1000, false, 5 * 3}, // every attempt of every pass
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        std::atomic<int> shortAnswers = c.shortAnswers;
        const DeviceIo counted = rig.counter.io();
        // Wraps the counting reader, so shortened answers are still counted as reads.
        rig.session->setDeviceIo(
            DeviceIo{[&shortAnswers, read = counted.read03](unsigned unit, unsigned reg, unsigned count,
                                                            unsigned char* data, unsigned size) {
                         const int result = read(unit, reg, count, data, size);
                         // Only a full identification answer of 4 bytes, two words from register
                         // 0, is cut. The order of the tests matters: other reads leave before
                         // fetch_sub and use up nothing. fetch_sub returns the old value, so
                         // starting from 1 the first answer is cut and the second sees 0 and
                         // passes whole.
                         if (reg != 0 || result != 4 || shortAnswers.fetch_sub(1) <= 0)
                             return result;
                         // The caller gets the type word in bytes 0 and 1 and a length of 2, with
                         // no firmware left in the buffer to be picked up by mistake.
                         data[2] = data[3] = 0; // the firmware word never came
                         return 2;
                     },
                     counted.write06});
        EXPECT_EQ(rig.session->connect(), c.connects);
        EXPECT_EQ(rig.counter.readsOf(0), c.reads);
        if (c.connects) {
            EXPECT_TRUE(rig.ui.errors.empty());
            EXPECT_EQ(rig.snapshot.firmware.load(), 14u);
            // shortAnswers is destroyed before rig, and the reader holds a reference to it, so
            // reading has to end inside this scope.
            rig.session->disconnect();
        } else {
            EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::IdentifyFailed)}));
            expectIdle(rig);
        }
    }
}

// Tests both sides of the limit: firmware 13 must never be asked for the counters, 14 must be.
TEST(EnergyCounters, AreReadFromFirmware14OnlyAndStayZeroBelow) {
    for (int firmware : {13, 14}) {
        vxtest::SimOptions options;
        options.firmware = firmware;
        SessionRig rig(options);
        ASSERT_TRUE(rig.session->connect());
        // Six passes: two full cycles of the schedule.
        ASSERT_TRUE(vxtest::waitUntil([&] { return rig.counter.readsOf(100) >= 6; }));
        // Compares two truth values, so for firmware 13 the line demands no reads at all, and for
        // 14 at least one. Waiting for the six passes first gives the absence its meaning.
        EXPECT_EQ(rig.counter.readsOf(90) > 0, firmware >= 14) << "firmware " << firmware;
        EXPECT_EQ(rig.counter.readsOf(94) > 0, firmware >= 14) << "firmware " << firmware;
        if (firmware < 14) {
            EXPECT_EQ(rig.snapshot.value(EA_A), 0u);
            EXPECT_EQ(rig.snapshot.value(EA_C), 0u);
        }
        rig.session->disconnect();
    }
}

// A link name that differs only in case is taken as a serial port's name, and each link kind
// reports its own error.
TEST(LinkChoice, OnlyTheExactTextSelectsTcpAndFailuresNameTheirStep) {
    SessionRig rig;
    const int port = rig.settings.tcp_port;

    rig.settings.set_com_name(QStringLiteral("modbus tcp"));
    EXPECT_FALSE(rig.session->connect());
    EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::ComPortOpenFailed)}));
    EXPECT_EQ(rig.ui.errorKinds, (std::vector<SessionError>{SessionError::SerialPortNotOpened}));
    // The port failed to open, so identification never started.
    EXPECT_EQ(rig.counter.reads(), 0);

    // With the simulator gone nothing answers on its port, and the TCP connect itself fails.
    rig.killSimulator();
    rig.ui.errors.clear();
    rig.ui.errorKinds.clear();
    rig.settings.set_com_name(QString::fromLatin1(kTcpLinkName));
    rig.settings.tcp_port = port;
    EXPECT_FALSE(rig.session->connect());
    // Stops the test here if the list is empty, since the next line takes its first element.
    ASSERT_EQ(rig.ui.errors.size(), 1u);
    // The message template carries a "%s" that the session fills with the configured address.
    EXPECT_EQ(rig.ui.errors[0],
              QString(S(Str::TcpConnectFailed)).replace(QLatin1String("%s"), QLatin1String("127.0.0.1")));
    // Only the serial failure has its own kind; a failed TCP connect is reported as Other.
    EXPECT_EQ(rig.ui.errorKinds, (std::vector<SessionError>{SessionError::Other}));
    EXPECT_EQ(rig.counter.reads(), 0);
    expectIdle(rig);
}
