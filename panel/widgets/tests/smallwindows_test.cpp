/*
 * Checks the message box and the small progress window. A message can be answered in two ways: by
 * a hook, which replaces the box and sees its text, caption and buttons, or by a driver that
 * presses a key in the real box. The real box blocks its caller, so the driver has to be armed
 * before the message is shown. Button texts follow the current language, which the tests set
 * beforehand.
 */
#include "core/language.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Message, HookAnswersInsteadOfABox) {
    QString seenText, seenCaption;
    // Starts with a value other than the one passed below, so the final check shows that the hook
    // received the buttons.
    VxButtons seenButtons = VxButtons::Ok;
    {
        // The inner block ends the hook's life before the test ends, so that later tests get real
        // boxes.
        VxMessageHookScope hook([&](const QString& text, const QString& caption, VxButtons buttons) {
            seenText = text;
            seenCaption = caption;
            seenButtons = buttons;
            return VxAnswer::Continue;
        });
        EXPECT_EQ(vxMessage(nullptr, "Error read value", "Warning",
                            {.icon = VxIcon::Warning, .buttons = VxButtons::CancelTryContinue}),
                  VxAnswer::Continue);
    }
    EXPECT_EQ(seenText, "Error read value");
    EXPECT_EQ(seenCaption, "Warning");
    EXPECT_EQ(seenButtons, VxButtons::CancelTryContinue);
}

namespace {
// Presses a key in the next modal box that opens and reports what it showed.
struct BoxDriver {
    QStringList buttonTexts;
    QString text;
    void pressWhenShown(Qt::Key key) {
        // Only queues the work: the timer fires once the box runs its own event loop inside
        // vxMessage(). The lambda keeps a pointer to the driver, which must therefore outlive that
        // call.
        QTimer::singleShot(0, [this, key] {
            ASSERT_TRUE(vxtest::waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            // Texts are appended and never cleared, so each box needs a new driver.
            for (QAbstractButton* b : box->buttons())
                buttonTexts << b->text();
            // Clicking the default button directly makes the answer independent of which widget
            // has the keyboard focus. Other keys go to the box itself.
            if (key == Qt::Key_Return && box->defaultButton())
                box->defaultButton()->click(); // what Enter does
            else
                QTest::keyClick(box, key);
        });
    }
};
} // namespace

TEST(Message, DefaultAndEscapeButtonsAreTheSafeOnes) {
    CLanguage::set(CLanguage::kEnglish);
    const struct {
        VxButtons buttons;
        Qt::Key key;
        VxAnswer expected;
    } cases[] = {
        {VxButtons::YesNo, Qt::Key_Return, VxAnswer::No},
        {VxButtons::YesNo, Qt::Key_Escape, VxAnswer::No},
        {VxButtons::CancelTryContinue, Qt::Key_Return, VxAnswer::TryAgain},
        {VxButtons::CancelTryContinue, Qt::Key_Escape, VxAnswer::Cancel},
        {VxButtons::Ok, Qt::Key_Return, VxAnswer::Ok},
    };
    for (const auto& c : cases) {
        BoxDriver driver;
        driver.pressWhenShown(c.key);
        EXPECT_EQ(vxMessage(nullptr, "line one\r\nline two", "Caption",
                            {.icon = VxIcon::Warning, .buttons = c.buttons}),
                  c.expected);
        // The Windows line end in the message reaches the box as a plain newline.
        EXPECT_EQ(driver.text, "line one\nline two");
    }

    BoxDriver driver;
    // The same Yes and No box answered No to Enter above; here the caller names Yes as the default
    // and Enter must follow that.
    driver.pressWhenShown(Qt::Key_Return);
    EXPECT_EQ(
        vxMessage(nullptr, "t", "c",
                  {.icon = VxIcon::Question, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::Yes}),
        VxAnswer::Yes);
    EXPECT_EQ(driver.buttonTexts.size(), 2);
    EXPECT_TRUE(driver.buttonTexts.contains("Yes"));
    EXPECT_TRUE(driver.buttonTexts.contains("No"));

    CLanguage::set(CLanguage::kRussian);
    BoxDriver russian;
    russian.pressWhenShown(Qt::Key_Escape);
    // The answer is not checked; Escape just closes the box after the driver has noted its button
    // texts.
    vxMessage(nullptr, "t", "c", {.icon = VxIcon::Warning, .buttons = VxButtons::CancelTryContinue});
    EXPECT_TRUE(russian.buttonTexts.contains("Повторить"));
    EXPECT_TRUE(russian.buttonTexts.contains("Продолжить"));
    EXPECT_TRUE(russian.buttonTexts.contains("Отмена"));
}

TEST(ProgressWindow, ShowsAtOnceWithCaptionAndText) {
    QWidget owner;
    CProgressWnd progress(&owner, "Link");
    progress.showNow();
    // No events are processed between the two calls, so showNow() itself must have made the window
    // visible.
    EXPECT_TRUE(progress.isVisible());
    // It has an owner but must be a window of its own; the owner is never shown, and an ordinary
    // child would stay invisible with it.
    EXPECT_TRUE(progress.isWindow());
    EXPECT_EQ(progress.windowTitle(), "Link");
    progress.setText("Open port...");
    EXPECT_EQ(progress.text(), "Open port...");
    EXPECT_FALSE(progress.grab().isNull());
}
