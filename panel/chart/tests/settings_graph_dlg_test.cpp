// The chart settings window: line width entry, Default, Save into the file, Exit with its question.
#include "chart/ui/settings_graph_dlg.h"

#include "chart/ui/color_button.h"
#include "core/language.h"
#include "core/settings.h"
#include "widgets/vxmsg.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets its own settings file in a temporary directory. English is set up front, so the
// texts compared through S() come from one known language.
class SettingsGraphDlgTest : public ::testing::Test {
  protected:
    SettingsGraphDlgTest() : settings(dir.filePath("settings.ini")) { CLanguage::set(CLanguage::kEnglish); }

    // Records every message box and answers with `answer`.
    VxMessageHookScope recordMessages(VxAnswer answer) {
        return VxMessageHookScope([this, answer](const QString& text, const QString&, VxButtons) {
            messages << text;
            return answer;
        });
    }

    // Must stay above `settings`: members are built in declaration order, and the initialiser of
    // `settings` asks `dir` for its path.
    QTemporaryDir dir;
    CSettings settings;
    QStringList messages;
};

TEST_F(SettingsGraphDlgTest, WidthZeroBecomesOne) {
    CSettingsGraphDlg dlg(settings);
    dlg.show();
    QLineEdit* edit = dlg.widthEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace has emptied the field, so this 0 is the whole entry, and the field turns it into 1
    // while typing.
    QTest::keyClicks(edit, "0");
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(dlg.lineWidth(), 1);
    // The 2 lands behind the corrected 1 and gives 12; the x is dropped.
    QTest::keyClicks(edit, "2x");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(dlg.lineWidth(), 12);
    EXPECT_TRUE(dlg.changed());
}

TEST_F(SettingsGraphDlgTest, DefaultThenExitAsksAndNoKeepsTheWindow) {
    settings.db_grp_color_1 = 0x123456;
    settings.db_grp_enablep = 1;
    CSettingsGraphDlg dlg(settings);
    dlg.show();
    EXPECT_FALSE(dlg.changed());
    dlg.onDefault();
    EXPECT_EQ(dlg.colourButton(4)->color(), 0xEE6C51u); // R 81, G 108, B 238
    EXPECT_FALSE(dlg.markersBox()->isChecked());
    EXPECT_EQ(settings.db_grp_color_1.load(), 0x123456u); // nothing saved yet
    {
        auto hook = recordMessages(VxAnswer::No);
        dlg.onExit();
    }
    // ASSERT rather than EXPECT, because messages[0] below would index an empty list.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], S(Str::UnsavedSettingsExitQuestion));
    EXPECT_TRUE(dlg.isVisible());
    {
        auto hook = recordMessages(VxAnswer::Yes);
        dlg.onExit();
    }
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(settings.db_grp_color_1.load(), 0x123456u); // closed without saving
}

TEST_F(SettingsGraphDlgTest, SaveWritesTheFileAtOnceAndExitThenClosesWithoutAsking) {
    CSettingsGraphDlg dlg(settings);
    dlg.show();
    // One click toggles each box: markers go from off to on, the X grid from on to off, hence the
    // 1 and 0 expected below.
    dlg.markersBox()->click();
    dlg.gridXBox()->click();
    QLineEdit* edit = dlg.widthEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "3");
    auto hook = recordMessages(VxAnswer::Ok);
    dlg.onSave();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], S(Str::SettingsSaved));
    EXPECT_EQ(settings.db_grp_enablep.load(), 1);
    EXPECT_EQ(settings.db_grp_enablex.load(), 0);
    EXPECT_EQ(settings.db_grp_height.load(), 3);
    EXPECT_FALSE(dlg.changed());

    // A second object reads the same path while the window is still open, so the values must have
    // come from the file.
    CSettings reread(dir.filePath("settings.ini"));
    reread.load();
    EXPECT_EQ(reread.db_grp_enablep.load(), 1);
    EXPECT_EQ(reread.db_grp_height.load(), 3);

    dlg.onExit();
    // The hook still lives in this scope, so a question on exit would have raised the count to 2.
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(SettingsGraphDlgTest, EscapeAndEnterDoNothing) {
    CSettingsGraphDlg dlg(settings);
    dlg.show();
    // A plain QDialog closes on Escape and presses its default button on Return; here the window
    // has to stay.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
