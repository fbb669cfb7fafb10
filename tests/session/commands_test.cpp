// The relay and alarm-reset commands against the simulator.
#include "session_rig.h"

#include "core/language.h"

#include <gtest/gtest.h>

using namespace sessiontest;

namespace {

using Command = CommandResult (CSession::*)();

// One command with the question it asks first and the error it shows when it fails.
struct CommandCase {
    const char* name;
    Command command;
    Str::Id question;
    Str::Id failure;
};

const CommandCase kCommands[] = {
    {"RelayOn", &CSession::relayOn, Str::RelayOnQuestion, Str::RelayOnFailed},
    {"RelayOff", &CSession::relayOff, Str::RelayOffQuestion, Str::RelayOffFailed},
    {"ResetAlarms", &CSession::resetAlarms, Str::AlarmResetQuestion, Str::AlarmResetFailed},
};

} // namespace

TEST(Commands, ConfirmedCommandsReachTheDevice) {
    SessionRig rig;
    ASSERT_TRUE(rig.session->connect());

    EXPECT_EQ(rig.session->relayOn(), CommandResult::Confirmed);
    // The snapshot follows the device with a delay, so the status bit is waited for, not read
    // once.
    EXPECT_TRUE(vxtest::waitUntil([&] { return (rig.snapshot.value(STATUS) & 0x2u) != 0; }));
    EXPECT_EQ(rig.session->relayOff(), CommandResult::Confirmed);
    EXPECT_TRUE(vxtest::waitUntil([&] { return (rig.snapshot.value(STATUS) & 0x2u) == 0; }));

    rig.sim().command("alarm 3 on");
    // Alarm 3 is bit 3 of ALARMS: 1 << 3 = 0x8.
    ASSERT_TRUE(vxtest::waitUntil([&] { return (rig.snapshot.value(ALARMS) & 0x8u) != 0; }));
    EXPECT_EQ(rig.session->resetAlarms(), CommandResult::Confirmed);
    EXPECT_TRUE(vxtest::waitUntil([&] { return (rig.snapshot.value(ALARMS) & 0x8u) == 0; }));

    // One write for each of the three commands: a confirmed command is not repeated.
    EXPECT_EQ(rig.counter.writes(), 3);
    EXPECT_TRUE(rig.ui.errors.empty());
    rig.session->disconnect();
}

// The device first answers with an exception, then not at all; both must use up the attempts and
// end in the same single error.
TEST(Commands, ADeviceThatNeverConfirmsGetsModbusResponceAttemptsThenTheFailureMessage) {
    SessionRig rig;
    ASSERT_TRUE(rig.session->connect());
    ASSERT_EQ(rig.sim().command("fault exception 4"), "ok");

    for (const CommandCase& c : kCommands) {
        for (int responce : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + " modbus_responce " + std::to_string(responce));
            rig.settings.modbus_responce = responce;
            // Counter and texts start afresh for each setting, so the numbers below belong to one
            // command call.
            rig.counter.reset();
            rig.ui.errors.clear();
            rig.ui.questions.clear();
            EXPECT_EQ((rig.session.get()->*c.command)(), CommandResult::Failed);
            // A setting of 0 still sends once: 0, 1 and 3 give 1, 1 and 3 writes.
            EXPECT_EQ(rig.counter.writes(), std::max(responce, 1));
            // The question comes once, however many attempts follow.
            EXPECT_EQ(rig.ui.questions, (std::vector<QString>{S(c.question)}));
            EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(c.failure)}));
        }
    }

    // A silent device fails the same way, each attempt ending at the time-out.
    ASSERT_EQ(rig.sim().command("fault clear"), "ok");
    // The exception fault is cleared first, so that silence alone causes the failure.
    ASSERT_EQ(rig.sim().command("fault silent on"), "ok");
    rig.settings.modbus_responce = 3;
    rig.counter.reset();
    rig.ui.errors.clear();
    EXPECT_EQ(rig.session->relayOn(), CommandResult::Failed);
    EXPECT_EQ(rig.counter.writes(), 3);
    EXPECT_EQ(rig.ui.errors, (std::vector<QString>{S(Str::RelayOnFailed)}));
    rig.session->disconnect();
}

TEST(Commands, NothingIsSentWhenTheConfirmationIsRefused) {
    SessionRig rig;
    ASSERT_TRUE(rig.session->connect());
    // From here on the rig's user answers no to every question.
    rig.ui.answerYes = false;
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        rig.ui.questions.clear();
        EXPECT_EQ((rig.session.get()->*c.command)(), CommandResult::Refused);
        EXPECT_EQ(rig.ui.questions, (std::vector<QString>{S(c.question)}));
    }
    // Checked after the loop, so it covers all three commands together. A refusal is the user's
    // choice and therefore shows no error either.
    EXPECT_EQ(rig.counter.writes(), 0);
    EXPECT_TRUE(rig.ui.errors.empty());
    rig.session->disconnect();
}
