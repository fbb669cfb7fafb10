// The editor against the simulator: the automatic read when opened online, writing through the window,
// questions asked on the GUI thread while the walk waits, and a disconnect during a walk.
#include "core/language.h"
#include "core/settings.h"
#include "parameters/ui/param_grid.h"
#include "parameters/ui/settdevdlg.h"
#include "parameters/ui/valueminmaxsubprop.h"
#include "sim_process.h"
#include "vxio.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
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

// The whole way of a typed value: keys into the row's in-place editor, the row's text, the write walk
// on its worker thread, the register of the relay. What the relay holds must be what the row shows, and
// text that is no plain number must reach nothing.
TEST_F(EditorSimTest, TypedTextReachesTheRelayExactlyAsShown) {
    struct Case {
        int addr;
        const char* typed;
        int reg; // -1: refused with the range message; the relay keeps its value
    };
    const Case cases[] = {
        {151, "250", 250}, {152, "30.5", -1}, {151, "260,5", -1}, {151, "270 A", -1},    {150, "0x1", -1},
        {150, "1e0", -1},  {153, "-7", -1},   {167, "3,5", 35},   {167, "12,7", -1},     {167, "8.96", 90},
        {167, "8,94", 89}, {168, "0x10", -1}, {168, "1e2", -1},   {168, "599,96", 6000}, {168, "2.5", 25},
        {170, "-0,5", -1}, {171, "1,25", 13}, {171, "1.2 s", -1},
    };
    const auto h = hook();
    CSettDevDlg* editor = CSettDevDlg::open(14, true);
    ASSERT_NE(editor, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.addr).arg(QLatin1String(c.typed)).toStdString());
        CValueMinMaxSubProp* row = editor->grid()->rowByAddr(c.addr);
        const int before = sim->get(c.addr);
        asked.clear();
        editor->grid()->editValue(row);
        auto* edit = editor->grid()->tree()->findChild<QLineEdit*>(QStringLiteral("paramValueEditor"));
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, QLatin1String(c.typed)); // replaces the selected old value
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents(); // Enter commits through a queued call
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.reg < 0) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text, row->param().rangeMessage());
            EXPECT_FALSE(anyChanged(editor->params()));
        }
        asked.clear();
        editor->WriteAllToDevice(); // only the marked values
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().text, "Write parameter to device complete.");
        const int relay = sim->get(c.addr);
        EXPECT_EQ(relay, c.reg < 0 ? before : c.reg);
        const QString shown = row->text(1);
        EXPECT_EQ(shown, c.addr >= 167 && c.addr <= 171 && c.addr != 169
                             ? QString::asprintf("%d.%d", relay / 10, relay % 10)
                             : QString::number(relay));
    }
}

// The relay stops answering during the automatic read: tPt fails and is skipped, the next failure
// cancels. Nothing the editor did not read may reach the relay in either write mode, the grid must say
// so, and a save must name what it left out; a value typed into an unread row is written exactly.
TEST_F(EditorSimTest, UnreadValuesNeverReachTheRelay) {
    sim->set(150, 1);
    sim->set(151, 250);
    ASSERT_EQ(sim->command("fault exception 4"), "ok");
    int questions = 0;
    const auto h =
        hook([&](const QString&) { return ++questions == 1 ? VxAnswer::Continue : VxAnswer::Cancel; });
    CSettDevDlg* editor = CSettDevDlg::open(14, true);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(questions, 2);
    ASSERT_EQ(sim->command("fault clear"), "ok");
    EXPECT_TRUE(asked.back().text.startsWith(
        "Read parameter from device complete.\r\n\r\nNot read from the device: tPt, tnt, ind, Pnn, "))
        << asked.back().text.toStdString();

    CValueMinMaxSubProp* tPt = editor->grid()->rowByAddr(150);
    for (int addr : {150, 151, 200, 239}) {
        CValueMinMaxSubProp* row = editor->grid()->rowByAddr(addr);
        EXPECT_TRUE(row->param().isUnread()) << addr;
        EXPECT_EQ(row->text(1), "not read") << addr;
        EXPECT_TRUE(row->toolTip(1).startsWith("The value was not read from the device.")) << addr;
    }
    EXPECT_FALSE(anyChanged(editor->params()));

    for (bool onlyChanged : {true, false}) {
        SCOPED_TRACE(onlyChanged ? "only changed" : "all");
        editor->setWriteOnlyChanged(onlyChanged);
        asked.clear();
        editor->findChild<QPushButton*>("writeButton")->click();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_TRUE(asked[0].text.startsWith("Write parameter to device complete."));
        EXPECT_EQ(
            asked[0].text.contains("Left out, because their values were not read from the device: tPt, tnt,"),
            !onlyChanged)
            << asked[0].text.toStdString();
        EXPECT_EQ(sim->get(150), 1);
        EXPECT_EQ(sim->get(151), 250);
        EXPECT_EQ(tPt->text(1), "not read");
    }

    QTemporaryDir dir;
    asked.clear();
    editor->saveToFile(dir.filePath("p.vx742"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].text.startsWith("Settings file saved.\r\n\r\nLeft out, because their values were "
                                         "not read from the device: tPt, tnt, ind, "))
        << asked[0].text.toStdString();

    editor->grid()->editValue(tPt);
    auto* edit = editor->grid()->tree()->findChild<QLineEdit*>(QStringLiteral("paramValueEditor"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), ""); // nothing to take over: the operator types the value
    QTest::keyClicks(edit, "0");
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents(); // Enter commits through a queued call
    EXPECT_EQ(tPt->text(1), "0");
    EXPECT_TRUE(tPt->toolTip(1).isEmpty());
    editor->setWriteOnlyChanged(true);
    asked.clear();
    editor->WriteAllToDevice();
    EXPECT_EQ(sim->get(150), 0);
    EXPECT_EQ(sim->get(151), 250);
    EXPECT_FALSE(tPt->param().isUnread());
    EXPECT_FALSE(tPt->IsChanged());

    // A read that succeeds ends every unread state.
    asked.clear();
    editor->ReadAllFromDevice();
    EXPECT_EQ(unreadItemList(editor->params()), "");
    EXPECT_EQ(editor->grid()->rowByAddr(151)->text(1), "250");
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
