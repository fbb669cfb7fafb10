// Accept and refuse rules of the confirmation dialog.
#include "core/language.h"
#include "widgets/confdialog.h"
#include "widgets/vxmsg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ConfDialogTest : public ::testing::Test {
  protected:
    // The language is shared by the whole program, so a test that switched to Russian must not
    // pass that on to the next one.
    void TearDown() override { CLanguage::set(CLanguage::kEnglish); }

    // Types text, presses OK; returns whether the dialog accepted, counting the error messages.
    bool tryWord(const QString& word) {
        CConfDialog dlg;
        dlg.show();
        // The hook answers each message with Ok and records it as "caption|text"; it must be in
        // place before the click, which runs the dialog's check before it returns.
        const VxMessageHookScope hook([this](const QString& text, const QString& caption, VxButtons) {
            errors.push_back(caption + '|' + text);
            return VxAnswer::Ok;
        });
        dlg.edit()->setText(word);
        EXPECT_EQ(dlg.typedText(), word);
        dlg.okButton()->click();
        if (dlg.isVisible()) {
            EXPECT_EQ(dlg.edit()->text(), word); // refused: stays open with the typed text
        }
        return dlg.result() == QDialog::Accepted && !dlg.isVisible();
    }

    // Grows over all tryWord calls of one test, since every call makes a new dialog but shares
    // this list.
    std::vector<QString> errors;
};

TEST_F(ConfDialogTest, OnlyTheExactWordIsAccepted) {
    CLanguage::set(CLanguage::kEnglish);
    EXPECT_TRUE(tryWord("Confirm"));
    EXPECT_TRUE(errors.empty());
    // Wrong case, a space before or after, no text and the other language's word: each must be
    // refused.
    for (const char* wrong : {"confirm", " Confirm", "Confirm ", "", "Подтверждаю"})
        EXPECT_FALSE(tryWord(QString::fromUtf8(wrong))) << wrong;
    // Five refusals leave exactly five messages, so each one reported once and the accepted word
    // before them added none.
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_EQ(errors[0], "Input confirmation|Input error");

    CLanguage::set(CLanguage::kRussian);
    EXPECT_TRUE(tryWord(QString::fromUtf8("Подтверждаю")));
    EXPECT_FALSE(tryWord("Confirm"));
    EXPECT_TRUE(isConfirmationWord(QString::fromUtf8("Подтверждаю")));
}

TEST_F(ConfDialogTest, EnterCancelsAndEscapeDoesNothing) {
    CConfDialog dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClicks(dlg.edit(), "Confirm");
    QTest::keyClick(dlg.edit(), Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    // The word typed is the right one, so the rejection below comes from the Return key and not
    // from the text.
    QTest::keyClick(dlg.edit(), Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The typed text can still be read after the dialog has closed.
    EXPECT_EQ(dlg.typedText(), "Confirm");
}

TEST_F(ConfDialogTest, CloseCommandCancels) {
    CConfDialog dlg;
    dlg.show();
    QTest::keyClicks(dlg.edit(), "Confirm");
    dlg.close();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
