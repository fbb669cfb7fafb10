// The link statistics window: live while open, one per dashboard, opened from the link lamp and the
// connection box's menu, never modal, and gone with the window that owns it.
#include "mainwindow/link_dlg.h"

#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/vxpanel_dlg.h"
#include "vxio.h"
#include "wait_until.h"
#include "widget_test_util.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The language is shared by the whole process, so TearDown puts English back for the tests that
// follow. home is declared before settings because the path of settings.ini is built from it.
class LinkWindow : public testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override { CLanguage::set(GetParam()); }
    void TearDown() override { CLanguage::set(CLanguage::kEnglish); }
    QTemporaryDir home;
    CSettings settings{QDir(home.path()).filePath(QStringLiteral("settings.ini"))};
};

TEST_P(LinkWindow, FollowsTheCounterWhileOpenAndGoesWithItsOwner) {
    // Declared before the owner so that the counter outlives the window reading it, even when a
    // failed ASSERT leaves the test early.
    CLinkStats stats;
    auto owner = std::make_unique<QWidget>();
    owner->show();
    // A QPointer turns null when the window is deleted, which is how the end of the test sees that
    // it went with its owner.
    QPointer<CLinkDlg> dlg = CLinkDlg::showFor(owner.get(), stats, settings);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->cellText(Str::LinkStatsRequests, 0), "0");
    EXPECT_EQ(dlg->cellText(Str::LinkStatsMedian, 0), S(Str::LinkStatsNoValue));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Two reads: the first succeeds, the second fails at 104 with exception code 3. That makes two
    // requests, the exception text "3: 1" (code 3, seen once) and a single row in the failure
    // list.
    stats.record(false, 100, 2, 4, 0, 12ms);
    stats.record(false, 104, 1, IO_ERR_EXCEPTION, 3, 2ms);
    // Nobody calls refresh(): the window's own timer shows the new counts.
    ASSERT_TRUE(vxtest::waitUntil([&] { return dlg->cellText(Str::LinkStatsRequests, 0) == "2"; }));
    EXPECT_EQ(dlg->cellText(Str::LinkStatsRequests, 1), "2");
    EXPECT_TRUE(dlg->cellText(Str::LinkStatsExceptions, 0).contains("3: 1"));
    EXPECT_TRUE(dlg->cellText(Str::LinkStatsMedian, 0).endsWith(S(Str::LinkStatsMs)));
    ASSERT_EQ(dlg->failureList()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->failureList()->topLevelItem(0)->text(1), formatS(Str::LinkStatsRead, 104, 1));
    EXPECT_EQ(dlg->failureList()->topLevelItem(0)->text(2), formatS(Str::LinkStatsKindException, 3));

    // The newest failure comes first.
    stats.record(true, 220, 1, IO_ERR_TIMEOUT, 0, 100ms);
    ASSERT_TRUE(vxtest::waitUntil([&] { return dlg->failureList()->topLevelItemCount() == 2; }));
    EXPECT_EQ(dlg->failureList()->topLevelItem(0)->text(1), formatS(Str::LinkStatsWrite, 220));
    EXPECT_EQ(dlg->failureList()->topLevelItem(0)->text(2), S(Str::LinkStatsKindTimeout));

    // Asked again, the open window comes to the front.
    EXPECT_EQ(CLinkDlg::showFor(owner.get(), stats, settings), dlg.data());
    owner.reset();
    EXPECT_TRUE(dlg.isNull());
}

INSTANTIATE_TEST_SUITE_P(Languages, LinkWindow, testing::Values(CLanguage::kRussian, CLanguage::kEnglish),
                         [](const auto& info) { return info.param == CLanguage::kRussian ? "ru" : "en"; });

TEST(LinkWindowFromTheDashboard, TheLampAndTheConnectionBoxOpenOneWindowThatNeverBlocksTheDashboard) {
    QTemporaryDir home;
    CSettings settings{QDir(home.path()).filePath(QStringLiteral("settings.ini"))};
    auto dashboard = std::make_unique<CVxPanelDlg>(settings, CSnapshot::instance());
    ASSERT_TRUE(dashboard->initialise());
    dashboard->show();
    // The window is a child of the dashboard, so counting children of this type shows both a
    // second window and one that was hidden instead of deleted.
    const auto windows = [&] { return dashboard->findChildren<CLinkDlg*>().size(); };

    auto* lamp = dashboard->findChild<QLabel*>(QStringLiteral("linkStateIcon"));
    ASSERT_NE(lamp, nullptr);
    QTest::mouseDClick(lamp, Qt::LeftButton);
    ASSERT_TRUE(vxtest::waitUntil([&] { return windows() == 1; }));
    QPointer<CLinkDlg> dlg = dashboard->findChild<CLinkDlg*>();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(dashboard->isEnabled());

    dlg->close();
    // Closing has to delete the window; if it were just hidden, the count would stay at 1. The
    // deletion may come later through the event loop, hence the wait.
    ASSERT_TRUE(vxtest::waitUntil([&] { return windows() == 0; }));
    auto* action = dashboard->findChild<QAction*>(QStringLiteral("linkStatsAction"));
    ASSERT_NE(action, nullptr);
    action->trigger();
    ASSERT_EQ(windows(), 1);
    // The earlier pointer went null with the first window, so it is taken again for the check at
    // the end.
    dlg = dashboard->findChild<CLinkDlg*>();
    QTest::mouseDClick(lamp, Qt::LeftButton);
    EXPECT_EQ(windows(), 1);

    // Passing false skips the question about ending a session, which would otherwise hold up the
    // test in a modal box.
    dashboard->requestClose(false);
    dashboard.reset();
    EXPECT_TRUE(dlg.isNull());
}

} // namespace
