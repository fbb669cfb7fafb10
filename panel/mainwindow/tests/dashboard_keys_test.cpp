// The dashboard's controls as a keyboard and a connection meet them, in both languages: the reset link
// takes its turn in the Tab cycle while an alarm shows it and asks for the reset on Enter or Space, and
// the connect button keeps its edge when its text becomes "Disconnect".
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/vxpanel_dlg.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class DashboardKeys : public testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override {
        CLanguage::set(GetParam());
        settings.win_language = int(GetParam());
        dashboard = std::make_unique<CVxPanelDlg>(settings, CSnapshot::instance());
        ASSERT_TRUE(dashboard->initialise());
        dashboard->resize(CVxPanelDlg::kDesignSize);
        dashboard->show();
        dashboard->activateWindow();
        ASSERT_TRUE(vxtest::waitUntil([&] { return dashboard->isActiveWindow(); }));
    }
    void TearDown() override {
        if (dashboard)
            dashboard->requestClose(false);
        CLanguage::set(CLanguage::kEnglish);
    }

    QTemporaryDir home;
    CSettings settings{QDir(home.path()).filePath(QStringLiteral("settings.ini"))};
    std::unique_ptr<CVxPanelDlg> dashboard;
};

TEST_P(DashboardKeys, ResetLinkTakesItsTurnInTheTabCycleAndEnterOrSpaceAskForTheReset) {
    auto* link = dashboard->findChild<QLabel*>(QStringLiteral("resetFaultsLink"));
    auto* connect = dashboard->findChild<QPushButton*>(QStringLiteral("connectButton"));
    ASSERT_NE(link, nullptr);
    ASSERT_NE(connect, nullptr);
    link->setVisible(true); // as the refresh shows it while the device reports an alarm
    connect->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(vxtest::waitUntil([&] { return connect->hasFocus(); }));
    bool reached = false;
    for (int press = 0; press < 200 && !reached; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = link->hasFocus();
        if (QApplication::focusWidget() == connect)
            break; // the whole cycle without the link
    }
    ASSERT_TRUE(reached) << "Tab never stops on the reset link";

    QStringList asked;
    const VxMessageHookScope hook([&](const QString& text, const QString&, VxButtons) {
        asked << text;
        return VxAnswer::No; // nothing is sent
    });
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space})
        QTest::keyClick(link, key);
    EXPECT_EQ(asked, QStringList(2, S(Str::AlarmResetQuestion)));
}

TEST_P(DashboardKeys, ConnectButtonKeepsItsEdgeWhenItsTextChanges) {
    auto* connect = dashboard->findChild<QPushButton*>(QStringLiteral("connectButton"));
    ASSERT_NE(connect, nullptr);
    const QRect idle = connect->geometry();
    connect->setText(S(Str::Disconnect)); // as a connection does
    dashboard->layout()->activate();
    QApplication::processEvents();
    EXPECT_EQ(connect->geometry(), idle);
    connect->setText(S(Str::Connect));
    QApplication::processEvents();
    EXPECT_EQ(connect->geometry(), idle);
}

INSTANTIATE_TEST_SUITE_P(Languages, DashboardKeys, testing::Values(CLanguage::kRussian, CLanguage::kEnglish),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::string(info.param == CLanguage::kRussian ? "Russian" : "English");
                         });

} // namespace
