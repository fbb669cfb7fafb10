// The editor against the simulator: the automatic read when opened online, writing through the window,
// questions asked on the GUI thread while the walk waits, and a disconnect during a walk.
#include "language.h"
#include "param_grid.h"
#include "progresswnd.h"
#include "settdevdlg.h"
#include "settings.h"
#include "sim_process.h"
#include "valueminmaxsubprop.h"
#include "vxio.h"
#include "vxmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct Asked {
    QString text;
    bool onGuiThread;
    bool editorVisible;
    bool progressVisible;
};

class EditorSimTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish); // the messages are compared in English
        CSettings::instance().modbus_adr = 1;
        CSettings::instance().modbus_responce = 1;
        DLL_SetIOTimeout(1000);
        sim = std::make_unique<vxtest::SimProcess>();
        ASSERT_EQ(TCP_Open(u"127.0.0.1", unsigned(sim->tcpPort())), 0);
    }
    void TearDown() override {
        CSettDevDlg::closeWithoutQuestions();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TCP_Close();
    }

    // Notes every message box; per-item questions get the answers of `onQuestion`.
    VxMessageHookScope hook(std::function<VxAnswer(const QString&)> onQuestion = nullptr) {
        return VxMessageHookScope([this, onQuestion](const QString& text, const QString&, VxButtons buttons) {
            CSettDevDlg* editor = CSettDevDlg::instance();
            CProgressWnd* progress = editor ? editor->findChild<CProgressWnd*>() : nullptr;
            asked.push_back({text, QThread::currentThread() == qApp->thread(), editor && editor->isVisible(),
                             progress && progress->isVisible()});
            if (buttons == VxButtons::CancelTryContinue)
                return onQuestion ? onQuestion(text) : VxAnswer::Cancel;
            return buttons == VxButtons::YesNo ? VxAnswer::Yes : VxAnswer::Ok;
        });
    }

    std::unique_ptr<vxtest::SimProcess> sim;
    std::vector<Asked> asked;
};

TEST_F(EditorSimTest, OpenedOnlineItReadsTheRelayBeforeShowing) {
    sim->set(151, 250);
    sim->set(168, 6000);
    const auto h = hook();
    CSettDevDlg* editor = CSettDevDlg::open(14, true);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Read parameter from device complete.");
    EXPECT_TRUE(asked[0].onGuiThread);
    EXPECT_FALSE(asked[0].editorVisible);
    EXPECT_FALSE(asked[0].progressVisible); // gone before the completion message
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->findChild<QPushButton*>("readButton")->isEnabled());
    EXPECT_EQ(editor->grid()->rowByAddr(151)->text(1), "250");
    EXPECT_EQ(editor->grid()->rowByAddr(168)->text(1), "600.0");
    EXPECT_FALSE(anyChanged(editor->params()));
}

TEST_F(EditorSimTest, WritesTheTypedValueAndAsksOnTheGuiThreadWhenRefused) {
    const auto h = hook([this](const QString&) {
        sim->command("fault clear"); // the relay takes the value on the next try
        return VxAnswer::TryAgain;
    });
    CSettDevDlg* editor = CSettDevDlg::open(14, true);
    ASSERT_NE(editor, nullptr);
    editor->grid()->rowByAddr(151)->commitEditedText("300", editor);
    editor->grid()->rowByAddr(152)->commitEditedText("20", editor);
    ASSERT_EQ(sim->command("fault exception 4"), "ok");
    asked.clear();
    editor->findChild<QPushButton*>("writeButton")->click();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Error write value 'address:151'\r\n\"tnt : CT Rated Current, A\"");
    EXPECT_TRUE(asked[0].onGuiThread);
    EXPECT_TRUE(asked[0].progressVisible); // asked while the walk waits
    EXPECT_EQ(asked[1].text, "Write parameter to device complete.");
    EXPECT_EQ(sim->get(151), 300);
    EXPECT_EQ(sim->get(152), 20);
    EXPECT_FALSE(anyChanged(editor->params()));
    EXPECT_TRUE(editor->findChild<QPushButton*>("writeButton")->isEnabled());
}

TEST_F(EditorSimTest, DisconnectDuringAWalkEndsItAndClosesTheEditor) {
    const auto h = hook();
    CSettDevDlg* editor = CSettDevDlg::open(14, true);
    ASSERT_NE(editor, nullptr);
    editor->setWriteOnlyChanged(false);
    editor->grid()->rowByAddr(151)->commitEditedText("300", editor);
    ASSERT_EQ(sim->command("fault late 100"), "ok"); // the whole walk would take seconds
    asked.clear();
    QTimer::singleShot(150, [] { CSettDevDlg::closeWithoutQuestions(); });
    editor->WriteAllToDevice();
    EXPECT_TRUE(asked.empty()); // neither the close question nor the completion message
    EXPECT_EQ(CSettDevDlg::instance(), nullptr);
}

} // namespace
