// The parameter editor offscreen, without a relay: grid, in-place editing, marks, questions, files.
#include "core/ini_file.h"
#include "param_test_files.h"
#include "parameters/ui/param_description.h"
#include "parameters/ui/param_grid.h"
#include "parameters/ui/settdevdlg.h"
#include "parameters/ui/valueminmaxsubprop.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Asked {
    QString text;
    QString caption;
    VxButtons buttons;
};

// Gives each test a fresh editor for version 14, opened with false so that reading and writing are
// disabled, and closes it afterwards. The editor is a single instance, so one left open would be
// handed to the next test with its values and marks.
class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        editor = CSettDevDlg::open(14, false);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    void TearDown() override {
        CSettDevDlg::closeWithoutQuestions();
        // Carries out pending deleteLater calls, which would otherwise wait for an event loop that
        // the tests do not enter.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(CSettDevDlg::instance(), nullptr);
    }

    // Answers every message box with `answer` and notes what was asked.
    VxMessageHookScope answerWith(VxAnswer answer) {
        // The hook works as long as the returned scope object lives, so the caller has to keep it
        // in a named variable. The lambda holds this, as the questions are collected in the
        // fixture.
        return VxMessageHookScope(
            [this, answer](const QString& text, const QString& caption, VxButtons buttons) {
                asked.push_back({text, caption, buttons});
                return answer;
            });
    }

    CValueMinMaxSubProp* row(int addr) const { return editor->grid()->rowByAddr(addr); }

    // Types text into a row's in-place editor and presses Enter.
    void typeInto(CValueMinMaxSubProp* r, const QString& text) {
        // Opens the in-place editor, which is then found by its object name; for a row that
        // refuses editing there is none, and the ASSERT ends the helper.
        editor->grid()->editValue(r);
        auto* edit = editor->grid()->tree()->findChild<QLineEdit*>(QStringLiteral("paramValueEditor"));
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents(); // Enter commits through a queued call
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // and the closed editor goes
    }

    int redPixelsInValueCell(CValueMinMaxSubProp* r) const {
        CParamTree* tree = editor->grid()->tree();
        // The item's rectangle spans more than one column; cutting it with column 1 leaves the
        // value cell, limited to what the viewport shows.
        const QRect cell = tree->visualItemRect(r).intersected(
            QRect(tree->columnViewportPosition(1), 0, tree->columnWidth(1), tree->viewport()->height()));
        const QImage image = tree->viewport()->grab(cell).toImage();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Adds 1 per clearly red pixel. The normal colours never count: the text (3, 75,
                // 155) has too little red, the background (242, 250, 255) too much green and blue.
                red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        return red;
    }

    CSettDevDlg* editor = nullptr;
    std::vector<Asked> asked;
};

TEST_F(EditorTest, OpensOfflineWithTheCatalogueAsGrid) {
    EXPECT_EQ(editor->windowTitle(), "Config VX-742");
    EXPECT_EQ(CSettDevDlg::open(14, false), editor); // one editor at most
    EXPECT_FALSE(editor->findChild<QPushButton*>("readButton")->isEnabled());
    EXPECT_FALSE(editor->findChild<QPushButton*>("writeButton")->isEnabled());
    EXPECT_TRUE(editor->findChild<QPushButton*>("saveButton")->isEnabled());
    EXPECT_TRUE(editor->findChild<QCheckBox*>("writeChangedCheck")->isChecked());

    CParamTree* tree = editor->grid()->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 9);
    int rows = 0;
    for (int g = 0; g < 9; ++g) {
        EXPECT_TRUE(tree->topLevelItem(g)->isExpanded());
        EXPECT_EQ(tree->topLevelItem(g)->background(0).color(), QColor(200, 236, 209));
        rows += tree->topLevelItem(g)->childCount();
    }
    // 54 rows plus register 239, which version 14 lists.
    EXPECT_EQ(rows, 55);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Transformers");
    EXPECT_EQ(tree->palette().color(QPalette::Base), QColor(242, 250, 255));
    EXPECT_EQ(tree->palette().color(QPalette::Text), QColor(3, 75, 155));
    // Multiplied before dividing, since 80 / 100 alone is 0 in whole numbers.
    EXPECT_EQ(tree->columnWidth(0), tree->viewport()->width() * 80 / 100);
    EXPECT_EQ(row(151)->text(1), "100");
    EXPECT_EQ(row(168)->text(1), "10.0");
}

TEST_F(EditorTest, ReadOnlyRowsCannotBeEdited) {
    for (int addr : {191, 193, 194, 200}) {
        EXPECT_FALSE(row(addr)->flags().testFlag(Qt::ItemIsEditable)) << addr;
        // Asks for the editor directly, so the refusal is tested as well as the item flag.
        editor->grid()->editValue(row(addr));
        EXPECT_EQ(editor->grid()->tree()->findChild<QLineEdit*>("paramValueEditor"), nullptr) << addr;
    }
    EXPECT_TRUE(row(151)->flags().testFlag(Qt::ItemIsEditable));
}

TEST_F(EditorTest, TypedValuesAreRangeTestedAndMarkedInRed) {
    const auto hook = answerWith(VxAnswer::Ok);
    EXPECT_EQ(redPixelsInValueCell(row(151)), 0);
    // One above the maximum of 800: the message appears, and value and mark stay as they were.
    typeInto(row(151), "801");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Value must be between 20 and 800.");
    EXPECT_EQ(asked[0].caption, "VX-742");
    EXPECT_EQ(row(151)->param().intValue(), 100);
    EXPECT_FALSE(row(151)->IsChanged());

    typeInto(row(151), "800");
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(row(151)->param().intValue(), 800);
    EXPECT_TRUE(row(151)->IsChanged());
    EXPECT_EQ(row(151)->text(1), "800");
    EXPECT_GT(redPixelsInValueCell(row(151)), 0);

    // The maximum is 90 tenths and 9.05 rounds half up to 91. Merely cutting the digit off would
    // give 90 and let the value pass.
    typeInto(row(167), "9.05");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "Value must be between 0.8 and 9.0.");
    // The register value is 20 before and after. The mark comes from the typed text differing from
    // the shown 2.0, and the cell is then rewritten from the value.
    typeInto(row(167), "2");
    EXPECT_TRUE(row(167)->IsChanged()); // same value, other text
    EXPECT_EQ(row(167)->text(1), "2.0");
}

// While the first commit waits for its message to be answered, further commits can arrive for the
// same row. Without the isInMessage state, 900 would raise a second box from within the first, and
// 500, which is within the range, would be taken although the operator is still being told about
// 801.
TEST_F(EditorTest, ACommitArrivingWhileTheRangeMessageShowsIsDropped) {
    CValueMinMaxSubProp* tnt = row(151);
    const VxMessageHookScope hook([&](const QString& text, const QString& caption, VxButtons buttons) {
        asked.push_back({text, caption, buttons});
        EXPECT_TRUE(tnt->isInMessage());
        tnt->commitEditedText("900", editor); // as when the editor loses the focus to the message
        tnt->commitEditedText("500", editor);
        return VxAnswer::Ok;
    });
    tnt->commitEditedText("801", editor);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(tnt->param().intValue(), 100);
    EXPECT_FALSE(tnt->IsChanged());
    // The state has to end with the message, or the row would drop every later commit.
    EXPECT_FALSE(tnt->isInMessage());
}

TEST_F(EditorTest, DescriptionShowsNameRangeAndText) {
    CParamDescription* d = editor->grid()->description();
    editor->grid()->tree()->setCurrentItem(row(151));
    EXPECT_EQ(d->name(), "tnt : CT Rated Current, A");
    EXPECT_EQ(d->rangeLine(), "Range [20 - 800], default settings [100]");
    EXPECT_FALSE(d->description().isEmpty());
    editor->grid()->tree()->setCurrentItem(row(168));
    EXPECT_EQ(d->rangeLine(), "Range [0.3 - 600.0], default settings [10.0]");
    EXPECT_TRUE(d->description().isEmpty());
    const QImage image = d->grab().toImage();
    // Register 168 has no description, so no text covers this spot near the bottom and the plain
    // background shows.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 3), QColor(242, 250, 255));
}

TEST_F(EditorTest, FactoryResetRestoresValuesButNotMarks) {
    // Set on the item directly, which changes the value without a mark. Row 152 gets both, so the
    // test can tell whether the reset touches values, marks or both.
    row(151)->param().setIntValue(300);
    row(152)->param().setIntValue(50);
    row(152)->SetChanged(true, true);
    {
        // The block ends the hook before the next one with another answer is installed. Both write
        // to the same list, hence two entries at the end.
        const auto hook = answerWith(VxAnswer::No);
        editor->findChild<QPushButton*>("resetButton")->click();
    }
    EXPECT_EQ(row(151)->param().intValue(), 300);
    {
        const auto hook = answerWith(VxAnswer::Yes);
        editor->findChild<QPushButton*>("resetButton")->click();
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].text.startsWith("Reset settings to factory default settings"));
    EXPECT_EQ(asked[1].caption, "Warning");
    EXPECT_EQ(asked[1].buttons, VxButtons::YesNo);
    EXPECT_EQ(row(151)->param().intValue(), 100);
    EXPECT_EQ(row(152)->param().intValue(), 10);
    EXPECT_FALSE(row(151)->IsChanged());
    // The kept mark means that a later write of changed items still sends the factory value of
    // 152, while 151 would be skipped.
    EXPECT_TRUE(row(152)->IsChanged());
}

TEST_F(EditorTest, CloseAsksOnlyWhileSomethingIsMarked) {
    // Nothing is marked yet, so a close at this point would go through without a question and show
    // only as a hidden window.
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->isVisible());

    row(151)->SetChanged(true, true);
    {
        const auto hook = answerWith(VxAnswer::No);
        editor->findChild<QPushButton*>("closeButton")->click();
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Not all changes are saved. Really quit?");
    EXPECT_TRUE(editor->isVisible());
    {
        const auto hook = answerWith(VxAnswer::Yes);
        // The earlier attempt used the button, this one close(); both have to lead to the same
        // question.
        editor->close();
    }
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(CSettDevDlg::instance(), nullptr);
}

TEST_F(EditorTest, DisconnectClosesWithoutQuestions) {
    row(151)->SetChanged(true, true);
    // The answer No would keep the window open, so a question asked by mistake shows up in both
    // checks below.
    const auto hook = answerWith(VxAnswer::No);
    // TearDown calls this once more when no editor is left, so it has to cope with that.
    CSettDevDlg::closeWithoutQuestions();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(CSettDevDlg::instance(), nullptr);
}

TEST_F(EditorTest, SaveAndLoadThroughTheWindow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.vx742");
    const auto hook = answerWith(VxAnswer::Ok);
    typeInto(row(151), "200");
    editor->saveToFile(path);
    EXPECT_FALSE(row(151)->IsChanged());
    EXPECT_EQ(asked.back().text, "Settings file saved.");
    EXPECT_EQ(asked.back().caption, "Config VX-742");

    // Gives the row a value other than the 200 in the file, so that loading really changes it and
    // sets the mark.
    typeInto(row(151), "300");
    editor->loadFromFile(path);
    EXPECT_EQ(asked.back().text, "Settings file load.");
    EXPECT_EQ(row(151)->param().intValue(), 200);
    EXPECT_TRUE(row(151)->IsChanged());
    EXPECT_EQ(row(151)->text(1), "200");
    editor->close(); // the reloaded value differs from the one typed: closing asks
    EXPECT_EQ(asked.back().text, "Not all changes are saved. Really quit?");
}

// While "Settings file saved." is up, the grid on screen already shows the marks cleared.
TEST_F(EditorTest, SavedMarksAreClearedOnScreenBeforeTheBox) {
    // Notes the row's mark at each paint of the viewport, which tells what the screen last showed
    // rather than what the item holds now. Returning false lets the paint go on as usual.
    struct LastPainted : QObject {
        CValueMinMaxSubProp* row = nullptr;
        bool markedWhenPainted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                markedWhenPainted = row->IsChanged();
            return false;
        }
    } painted;
    painted.row = row(151);
    typeInto(row(151), "200");
    QWidget* viewport = editor->grid()->tree()->viewport();
    viewport->installEventFilter(&painted);
    // repaint() paints at once, where update() would only queue it. It fixes the starting point:
    // unless a marked row was painted first, the final check would pass without any repaint during
    // the save.
    viewport->repaint();
    ASSERT_TRUE(painted.markedWhenPainted);

    QTemporaryDir dir;
    bool clearedOnScreen = false;
    const VxMessageHookScope hook([&](const QString& text, const QString&, VxButtons) {
        // Evaluated while the box would be on screen. If the save cleared the marks without
        // painting, the last paint would still be the marked one and this would stay false.
        if (text == "Settings file saved.")
            clearedOnScreen = !painted.markedWhenPainted;
        return VxAnswer::Ok;
    });
    editor->saveToFile(dir.filePath("p.vx742"));
    // The viewport lives until TearDown, longer than the local filter object.
    viewport->removeEventFilter(&painted);
    EXPECT_FALSE(row(151)->IsChanged());
    EXPECT_TRUE(clearedOnScreen);
}

// A file the editor cannot understand is refused by name, and no row changes; only a file it took is
// announced as loaded.
TEST_F(EditorTest, AFileThatCannotBeUnderstoodIsRefusedByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath("other.vx742");
    // The valid line for 151 comes before the bad one for 152, so a loader that applied values as
    // it read them would be caught by the checks on row 151.
    ASSERT_NO_FATAL_FAILURE(writeRawFile(path, "[VX742config]\n151=300\n152=twenty\n"));
    const auto hook = answerWith(VxAnswer::Ok);
    // 6 is within the range and raises no question. It leaves a pending edit, which has to survive
    // the refused load.
    typeInto(row(153), "6");
    editor->loadFromFile(path);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Error");
    // The message shows the path with the platform's own separators, which differ from Qt's '/' on
    // Windows.
    EXPECT_TRUE(asked[0].text.contains(QDir::toNativeSeparators(path))) << asked[0].text.toStdString();
    EXPECT_TRUE(asked[0].text.contains("'address:152' \"twenty\" is not a whole number"))
        << asked[0].text.toStdString();
    EXPECT_EQ(row(151)->text(1), "100");
    EXPECT_FALSE(row(151)->IsChanged());
    EXPECT_TRUE(row(153)->IsChanged());
}

// A file over the size limit is neither loaded nor announced as loaded, and never saved into.
TEST_F(EditorTest, OversizedFileIsRefusedThroughTheWindow) {
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.vx742");
    ASSERT_NO_FATAL_FAILURE(writeOversizedParamFile(path));
    const auto hook = answerWith(VxAnswer::Ok);
    // A pending edit whose mark has to outlast both the refused load and the refused save.
    typeInto(row(152), "20");
    editor->loadFromFile(path);
    ASSERT_EQ(asked.size(), 1u);
    // Compared with the text the file class itself produces, so a change of wording does not break
    // the test.
    EXPECT_EQ(asked[0].text, CIniFile::problemText(CIniFile::LoadResult::TooLarge, path));
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_EQ(row(151)->text(1), "100");
    EXPECT_TRUE(row(152)->IsChanged());

    editor->saveToFile(path);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, asked[0].text);
    EXPECT_TRUE(row(152)->IsChanged());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Size and beginning together show that the refused save left the file alone. The 22 bytes are
    // the section line with its line break (14) and "151=300" with its own (8).
    EXPECT_EQ(file.size(), CIniFile::kMaxFileBytes + 1);
    EXPECT_EQ(file.read(22), QByteArray("[VX742config]\n151=300\n"));
}

} // namespace
