#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/alarm_list.h"
#include "mainwindow/vxpanel_dlg.h"
#include "sim_process.h"
#include "wait_until.h"
#include "widgets/pictures.h"
#include "widgets/vxmsg.h"
#include "widgets/xprogressctrl.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class DashboardE2E : public testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        settings = std::make_unique<CSettings>(home.filePath("settings.ini"));
        settings->set_com_name(QStringLiteral("Modbus TCP"));
        settings->set_tcp_adr(QStringLiteral("127.0.0.1"));
        settings->tcp_port = sim.tcpPort();
        settings->modbus_timeout = 100;
        settings->modbus_lost_connect = 1;
        dashboard = std::make_unique<CVxPanelDlg>(*settings, snapshot);
        SessionTimings fast;
        fast.stepPause = 1ms;
        dashboard->session().setTimings(fast);
        ASSERT_TRUE(dashboard->initialise());
    }
    void TearDown() override {
        if (dashboard && dashboard->session().connected())
            dashboard->session().disconnect();
    }

    // Silences the device and drives the one-second ticks by hand: the link counts as lost after
    // modbus_lost_connect of them.
    void silenceDeviceUntilLinkLost() {
        ASSERT_EQ(sim.command("fault silent on"), "ok");
        ASSERT_TRUE(vxtest::waitUntil([&] { return snapshot.linkState.load() == 1; }));
        for (int i = 0; i < 3; ++i) {
            dashboard->refresh();
            dashboard->tick();
        }
        dashboard->refresh();
    }

    vxtest::SimProcess sim;
    QTemporaryDir home;
    CSnapshot snapshot;
    std::unique_ptr<CSettings> settings;
    std::unique_ptr<CVxPanelDlg> dashboard;
    // Any message box during these runs is a failure.
    VxMessageHookScope noMessages{[](const QString& text, const QString&, VxButtons) {
        ADD_FAILURE() << "unexpected message: " << text.toStdString();
        return VxAnswer::No;
    }};
};

TEST_F(DashboardE2E, ConnectShowsLiveValuesAndAlarmsThenDisconnects) {
    dashboard->session().toggle();
    ASSERT_TRUE(dashboard->session().connected());
    // The two labels come from different reads of a pass: wait until both have been shown.
    ASSERT_TRUE(vxtest::waitUntil([&] {
        return dashboard->labelText("voltageAB").toInt() > 300 &&
               dashboard->labelText("frequency").toDouble() > 45.0;
    })) << dashboard->labelText("voltageAB").toStdString()
        << " V, " << dashboard->labelText("frequency").toStdString() << " Hz";

    ASSERT_EQ(sim.command("alarm 0 on"), "ok");
    CListErrorCtrl* alarms = dashboard->alarmList();
    ASSERT_TRUE(
        vxtest::waitUntil([&] { return alarms->rowCount() > 0 && alarms->rowTexts(0).value(3) != "…"; }));
    EXPECT_EQ(alarms->rowTexts(0).value(0), "0");
    EXPECT_EQ(alarms->rowTexts(0).value(2), "AP^");
    // the value the device holds for the alarm (register 300, tenths of a kW), which moves with the load
    const QString value = alarms->rowTexts(0).value(3);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d ") + QRegularExpression::escape(S(Str::UnitKw)) + "$")
            .match(value)
            .hasMatch())
        << value.toStdString();

    dashboard->session().toggle();
    EXPECT_FALSE(dashboard->session().connected());
    EXPECT_EQ(dashboard->labelText("voltageAB"), "0");
    EXPECT_EQ(alarms->rowCount(), 0);
    EXPECT_EQ(snapshot.linkState.load(), 0u);
}

TEST_F(DashboardE2E, SilentDeviceShowsLinkLostAndRecovers) {
    dashboard->session().toggle();
    ASSERT_TRUE(vxtest::waitUntil([&] { return dashboard->labelText("voltageAB").toInt() > 300; }));
    ASSERT_NO_FATAL_FAILURE(silenceDeviceUntilLinkLost());
    CListErrorCtrl* alarms = dashboard->alarmList();
    ASSERT_GT(alarms->rowCount(), 0);
    EXPECT_EQ(alarms->rowTexts(0).value(0), "31");
    EXPECT_EQ(dashboard->labelText("voltageAB"), "0");

    ASSERT_EQ(sim.command("fault silent off"), "ok");
    ASSERT_TRUE(vxtest::waitUntil([&] { return snapshot.linkState.load() == 2; }));
    dashboard->refresh();
    dashboard->tick();
    ASSERT_TRUE(vxtest::waitUntil([&] {
        dashboard->refresh();
        return dashboard->labelText("voltageAB").toInt() > 300;
    }));
    EXPECT_FALSE(alarms->isActive(alarms->rowCount() - 1) &&
                 alarms->rowTexts(alarms->rowCount() - 1).value(0) == "31");
}

// The link lamp must show the not-connected picture after every way a connection ends: the refresh
// redraws it only when the state differs from the one last shown.
TEST_F(DashboardE2E, LinkLampShowsNotConnectedAfterEveryWayOfStopping) {
    const auto shownLamp = [&] {
        const QImage shown =
            dashboard->findChild<QLabel*>(QStringLiteral("linkStateIcon"))->pixmap().toImage();
        for (int state = 0; state <= 2; ++state)
            if (shown ==
                vxPixmap(vxLinkStatePicture(state), QSize(24, 24), dashboard->devicePixelRatioF()).toImage())
                return state;
        return -1;
    };
    ASSERT_EQ(shownLamp(), 0);

    // Disconnect with the link good.
    dashboard->session().toggle();
    ASSERT_TRUE(vxtest::waitUntil([&] { return shownLamp() == 2; }));
    dashboard->session().toggle();
    EXPECT_EQ(shownLamp(), 0);

    // Disconnect while the link fails.
    dashboard->session().toggle();
    ASSERT_TRUE(vxtest::waitUntil([&] { return shownLamp() == 2; }));
    ASSERT_EQ(sim.command("fault silent on"), "ok");
    ASSERT_TRUE(vxtest::waitUntil([&] { return shownLamp() == 1; }));
    dashboard->session().toggle();
    EXPECT_EQ(shownLamp(), 0);
    ASSERT_EQ(sim.command("fault silent off"), "ok");

    // A device that fails identification, and a link that cannot be opened, right after a good session.
    QStringList errors;
    const VxMessageHookScope expectedErrors([&](const QString& text, const QString&, VxButtons) {
        errors << text;
        return VxAnswer::Ok;
    });
    dashboard->session().toggle();
    ASSERT_TRUE(vxtest::waitUntil([&] { return shownLamp() == 2; }));
    dashboard->session().toggle();
    ASSERT_EQ(sim.command("set 0 9"), "ok"); // a device type the panel does not support
    dashboard->session().toggle();
    EXPECT_FALSE(dashboard->session().connected());
    EXPECT_EQ(errors, QStringList{S(Str::IdentifyFailed)});
    EXPECT_EQ(shownLamp(), 0);
    settings->tcp_port = 9; // nothing listens there
    dashboard->session().toggle();
    EXPECT_FALSE(dashboard->session().connected());
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(shownLamp(), 0);
}

// The user's case: the line voltages already read 0 while their limits are still shown, then the link is
// lost and the limits go to 0 too. The screen must lose the marks, although no bar's position changes.
TEST_F(DashboardE2E, LineVoltageBarsLoseTheirLimitMarksWhenTheLinkIsLost) {
    dashboard->resize(CVxPanelDlg::kDesignSize);
    dashboard->show();
    std::vector<CXProgressCtrl*> bars;
    for (const char* name : {"voltageABBar", "voltageBCBar", "voltageCABar"})
        bars.push_back(dashboard->findChild<CXProgressCtrl*>(QString::fromLatin1(name)));
    // Red columns of a bar as the screen shows it (the marks are the only red it paints).
    const auto shownMarks = [&](CXProgressCtrl* bar) {
        const QImage window = dashboard->screen()->grabWindow(dashboard->winId()).toImage();
        const QImage picture = window.copy(QRect(bar->mapTo(dashboard.get(), QPoint(0, 0)), bar->size()));
        int columns = 0;
        for (int x = 0; x < picture.width(); ++x)
            columns += picture.pixelColor(x, picture.height() / 2) == CXProgressCtrl::limitMarkColour();
        return columns;
    };
    for (const char* reg : {"114", "115", "116"})
        ASSERT_EQ(sim.command(std::string("set ") + reg + " 0"), "ok");
    dashboard->session().toggle();
    ASSERT_TRUE(vxtest::waitUntil([&] {
        return std::all_of(bars.begin(), bars.end(), [&](CXProgressCtrl* b) {
            return b->lowerLimit() > 0 && b->upperLimit() > 0 && b->pos() == 0 && shownMarks(b) == 2;
        });
    }));

    ASSERT_NO_FATAL_FAILURE(silenceDeviceUntilLinkLost());
    ASSERT_EQ(dashboard->alarmList()->rowTexts(0).value(0), "31");
    for (CXProgressCtrl* bar : bars) {
        EXPECT_EQ(bar->lowerLimit(), 0);
        EXPECT_EQ(bar->upperLimit(), 0);
        EXPECT_TRUE(vxtest::waitUntil([&] { return shownMarks(bar) == 0; }))
            << bar->objectName().toStdString();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
