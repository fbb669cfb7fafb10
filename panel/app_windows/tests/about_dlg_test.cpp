/*
 * Tests the About window, the help file paths and the system facts. The fixture builds the window
 * with its three actions replaced by recorders, so a test can click and then read the counters or
 * the list of opened addresses without starting a browser or another program. The two plain tests
 * below need no window and call the functions directly.
 */
#include "app_windows/about_dlg.h"
#include "app_windows/help.h"
#include "app_windows/system_info.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/settings.h"
#include "widgets/pictures.h"
#include "widgets/xlabel.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AboutDlgTest : public testing::Test {
  protected:
    // The language is set before the window is built, so the S() texts a test compares with belong
    // to the same language. The actions capture this fixture, so the returned window must not
    // outlive it; the tests keep it in a local variable.
    std::unique_ptr<CAboutDlg> open(unsigned language) {
        CLanguage::set(language);
        AboutActions actions;
        actions.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        actions.help = [this] { ++helpCount; };
        actions.systemInfo = [this] { ++systemInfoCount; };
        auto dlg = std::make_unique<CAboutDlg>(settings, nullptr, actions);
        dlg->show();
        return dlg;
    }
    QString labelText(const CAboutDlg& dlg, const char* name) const {
        const auto* label = dlg.findChild<CXLabel*>(name);
        // A label that is not found gives a text that fails the comparison, instead of a crash on
        // a null pointer.
        return label ? label->text() : QString("<missing>");
    }

    CSettings settings{QDir::temp().filePath("vx_about_test_unused.ini")};
    std::vector<QUrl> opened;
    int helpCount = 0;
    int systemInfoCount = 0;
};

TEST_F(AboutDlgTest, TextsAndPicturePerLanguage) {
    for (unsigned language : {CLanguage::kEnglish, CLanguage::kRussian}) {
        const auto dlg = open(language);
        EXPECT_EQ(dlg->windowTitle(), S(Str::AboutMenu));
        EXPECT_EQ(labelText(*dlg, "productName"), S(Str::AboutTitle));
        EXPECT_EQ(labelText(*dlg, "firmwareCaption"), S(Str::SupportedFirmwareLabel));
        EXPECT_EQ(labelText(*dlg, "firmwareRange"), "10 - 19");
        EXPECT_EQ(labelText(*dlg, "versionCaption"), S(Str::VersionLabel));
        // Major and minor number of the full version, as "1.9" of "1.9.0".
        const QString release = labelText(*dlg, "version");
        EXPECT_EQ(release.count(u'.'), 1) << release.toStdString();
        // The added dot ends the minor number: "1.9" fits "1.9.0" but would not fit "1.90.0".
        EXPECT_TRUE(QStringLiteral(VX_VERSION).startsWith(release + u'.')) << release.toStdString();
        EXPECT_EQ(dlg->findChild<QLabel*>("authorship")->text(), S(Str::CopyrightLine));
        EXPECT_TRUE(dlg->link()->text().contains("href=\"https://vxpanel.example.org\""));
        EXPECT_EQ(dlg->findChild<QPushButton*>("systemInfoButton")->text(), S(Str::SystemInfoButton));
        EXPECT_EQ(dlg->findChild<QPushButton*>("helpButton")->text(), S(Str::HelpButton));
        const QString expected = language == CLanguage::kEnglish ? VxPic::AboutEnglish : VxPic::AboutRussian;
        // QPixmap has no comparison operator, so the pictures are compared as images, the expected
        // one made for the window's own pixel ratio.
        EXPECT_EQ(dlg->picture()->pixmap().toImage(),
                  vxPixmap(expected, QSize(200, 128), dlg->devicePixelRatioF()).toImage());
        EXPECT_EQ(dlg->version()->textColour(), QColor(0, 0, 0));
        EXPECT_EQ(dlg->version()->backgroundColour(), QColor(213, 219, 210));
    }
}

TEST_F(AboutDlgTest, ButtonsLinkAndKeys) {
    const auto dlg = open(CLanguage::kEnglish);
    dlg->findChild<QPushButton*>("systemInfoButton")->click();
    dlg->findChild<QPushButton*>("helpButton")->click();
    EXPECT_EQ(systemInfoCount, 1);
    EXPECT_EQ(helpCount, 1);
    // Emitting the label's signal stands for a click on the link, with no need to find its place
    // on the screen.
    emit dlg->link()->linkActivated("https://vxpanel.example.org");
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://vxpanel.example.org")});

    // A plain QDialog closes on Escape, and Return can press its default button. Here neither may
    // close the window; only the OK button does.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    dlg->findChild<QPushButton*>("okButton")->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST(Help, PagesComeFromTheProgramsFolder) {
    const QString cwd = QDir::currentPath();
    QTemporaryDir elsewhere;
    // Moving the current folder away makes a path built from it differ from one built from the
    // executable's folder.
    QDir::setCurrent(elsewhere.path());
    EXPECT_EQ(helpFilePath(CLanguage::kRussian),
              QDir(AppPaths::executableFolder()).filePath("vx742rus.html"));
    EXPECT_EQ(helpFilePath(CLanguage::kEnglish),
              QDir(AppPaths::executableFolder()).filePath("vx742eng.html"));
    // The current folder belongs to the whole process, so it is put back for later tests and
    // before the temporary folder is removed.
    QDir::setCurrent(cwd);
}

TEST(SystemInfo, FactsNameTheProgramsFiles) {
    CLanguage::set(CLanguage::kEnglish);
    CSettings settings("/tmp/vx-facts/settings.ini");
    const QStringList facts = systemFacts(settings).filter(": ");
    ASSERT_GE(facts.size(), 8);
    EXPECT_TRUE(facts.contains("Qt: " + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(facts.contains("Settings file: /tmp/vx-facts/settings.ini"));
    // An unreadable amount shows as "?" without a unit, so " MB" proves that at least one of the
    // two amounts was read.
    EXPECT_TRUE(facts.filter("Memory: ").value(0).contains(" MB"));
    settings.set_db_new_path("/srv/vx-db");
    EXPECT_TRUE(systemFacts(settings).contains("Database folder: /srv/vx-db"));
}

} // namespace
