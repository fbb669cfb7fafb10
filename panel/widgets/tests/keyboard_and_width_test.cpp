// Two small controls of the dashboard: the link that Tab reaches and Enter or Space follows, and the
// button whose width stays the same for every text it shows, in both languages.
#include "core/language.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/link_label.h"
#include "widgets/widest_text_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

TEST(LinkLabel, TabReachesItAndEnterOrSpaceFollowsIt) {
    QWidget window;
    auto* before = new QPushButton(QStringLiteral("before"));
    auto* link = new CLinkLabel;
    link->setText(QStringLiteral("<a href=\"#reset\">Reset current faults.</a>"));
    auto* after = new QPushButton(QStringLiteral("after"));
    auto* layout = new QVBoxLayout(&window);
    // The widgets are created and added in one order, and Tab walks them in that order: before,
    // link, after.
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(link), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    QStringList followed;
    QObject::connect(link, &QLabel::linkActivated, [&](const QString& target) { followed << target; });
    window.show();
    window.activateWindow();
    // Key focus belongs to the active window, and activation can arrive later from the window
    // system, so the test waits for it before it sets any focus.
    ASSERT_TRUE(vxtest::waitUntil([&] { return window.isActiveWindow(); }));
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(vxtest::waitUntil([&] { return before->hasFocus(); }));

    // Taken while the first button has the focus, so a difference from the later picture comes
    // from the focus alone.
    const QImage unfocused = renderWidget(*link);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(link->hasFocus());
    EXPECT_NE(renderWidget(*link), unfocused) << "the focus is not shown";
    // Qt tells the main Return key from the keypad's Enter, which carries the keypad modifier, so
    // both are tried.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Enter, Qt::KeypadModifier},
                {Qt::Key_Space, Qt::NoModifier}};
    for (const auto& k : keys)
        QTest::keyClick(link, k.key, k.modifiers);
    // Three keys must give exactly three targets; a key that fired twice or not at all would
    // change the list.
    EXPECT_EQ(followed, QStringList(3, QStringLiteral("#reset")));
    QTest::keyClick(link, Qt::Key_A); // other keys follow nothing
    EXPECT_EQ(followed.size(), 3);

    QTest::keyClick(link, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_TRUE(link->hasFocus());
}

TEST(WidestTextButton, KeepsItsWidthWhenItsTextChangesInBothLanguages) {
    for (unsigned language : {CLanguage::kRussian, CLanguage::kEnglish}) {
        SCOPED_TRACE(language);
        CLanguage::set(language);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        // The stretch takes the spare part of the 400 pixels, so the button gets just the width it
        // asks for. If a new text changed that width, its left edge would move too, and geometry()
        // shows both.
        layout->addStretch(1);
        auto* button = new CWidestTextButton({S(Str::Connect), S(Str::Disconnect)});
        layout->addWidget(button);
        row.resize(400, 60);
        row.show();
        settle();
        const QRect connect = button->geometry();
        button->setText(S(Str::Disconnect));
        // Redoes the layout now, so that a changed size hint would show in the geometry compared
        // below.
        row.layout()->activate();
        settle();
        EXPECT_EQ(button->geometry(), connect);
        // Each text has the room a plain button would take for it.
        for (const QString& text : {S(Str::Connect), S(Str::Disconnect)}) {
            QPushButton plain(text);
            // Size hints depend on the font, so the two buttons are comparable only with the same
            // one.
            plain.setFont(button->font());
            EXPECT_GE(connect.width(), plain.sizeHint().width()) << text.toStdString();
        }
    }
    // The language is shared by the whole process, so the loop's last choice is not relied on and
    // English is set for the tests that follow.
    CLanguage::set(CLanguage::kEnglish);
}

} // namespace
