// Layout facts of the windows that can be checked without reading pixels, in both languages: every text
// fits its control at the design size, the lamps stand still when the reset link comes and goes, the
// dashboard scrolls by tenths, the settings window greys what is disabled, the message boxes keep their
// buttons in order and the parameter grid does not jump on typed letters.
#include "app_windows/about_dlg.h"
#include "app_windows/settings_dlg.h"
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/vxpanel_dlg.h"
#include "parameters/ui/param_description.h"
#include "parameters/ui/param_grid.h"
#include "parameters/ui/settdevdlg.h"
#include "session/poll_table.h"
#include "shell/qt_translations.h"
#include "text_fit.h"
#include "widgets/interface_colours.h"
#include "widgets/tenth_step_scroll.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class Layout : public testing::TestWithParam<unsigned> {
  protected:
    void SetUp() override {
        CLanguage::set(GetParam());
        settings.win_language = int(GetParam());
    }
    void TearDown() override { CLanguage::set(CLanguage::kEnglish); }

    // The dashboard shown at its design size; nullptr when it refuses to start.
    std::unique_ptr<CVxPanelDlg> dashboardAtDesignSize() {
        auto dashboard = std::make_unique<CVxPanelDlg>(settings, CSnapshot::instance());
        if (!dashboard->initialise())
            return nullptr;
        dashboard->resize(CVxPanelDlg::kDesignSize);
        dashboard->show();
        settle();
        return dashboard;
    }

    QTemporaryDir home;
    CSettings settings{QDir(home.path()).filePath(QStringLiteral("settings.ini"))};
};

std::string joined(const QStringList& lines) {
    return lines.join(u'\n').toStdString();
}

TEST_P(Layout, DashboardTextsFitAtTheDesignSizeWithoutScrolling) {
    const auto shown = dashboardAtDesignSize();
    ASSERT_NE(shown, nullptr);
    CVxPanelDlg& dashboard = *shown;
    EXPECT_TRUE(cutTexts(dashboard).isEmpty()) << joined(cutTexts(dashboard));
    const auto* scroll = dashboard.findChild<CTenthStepScroll*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);

    // A smaller window scrolls by a tenth of what is missing, and its values keep their size.
    const QSize small(900, 560);
    dashboard.resize(small);
    settle();
    EXPECT_TRUE(cutTexts(dashboard).isEmpty()) << joined(cutTexts(dashboard));
    const QScrollBar* h = scroll->horizontalScrollBar();
    const QScrollBar* v = scroll->verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    EXPECT_EQ(h->singleStep(), h->maximum() / 10);
    EXPECT_EQ(v->singleStep(), v->maximum() / 10);
    EXPECT_EQ(v->pageStep(), v->maximum() / 10);
}

// Shown normally, the dashboard takes its design size, or the whole screen where the screen is smaller,
// centred; restored from maximised it comes back to the same place and size.
TEST_P(Layout, OpensAtTheDesignSizeCentredWithinTheScreen) {
    CVxPanelDlg dashboard(settings, CSnapshot::instance());
    ASSERT_TRUE(dashboard.initialise());
    dashboard.showAtDesignSize(false);
    settle();
    const QRect screen = dashboard.screen()->availableGeometry();
    const QSize expected = CVxPanelDlg::kDesignSize.boundedTo(screen.size() - QSize(16, 40));
    EXPECT_EQ(dashboard.size(), expected);
    EXPECT_LE(std::abs(dashboard.geometry().center().x() - screen.center().x()), 2);
    EXPECT_TRUE(screen.contains(dashboard.geometry()));

    dashboard.close();
    dashboard.showAtDesignSize(true);
    settle();
    dashboard.showNormal();
    settle();
    EXPECT_EQ(dashboard.size(), expected);
}

TEST_P(Layout, LampsStandStillWhenTheResetLinkComesAndGoes) {
    const auto shown = dashboardAtDesignSize();
    ASSERT_NE(shown, nullptr);
    CVxPanelDlg& dashboard = *shown;
    auto* link = dashboard.findChild<QLabel*>(QStringLiteral("resetFaultsLink"));
    ASSERT_NE(link, nullptr);
    const auto lamps = [&] {
        std::vector<QRect> r;
        for (const char* name :
             {"faultLed", "arPermissionLed", "mmspLed", "loadRelayLed", "functionalRelayLed"})
            r.push_back(dashboard.findChild<QWidget*>(QString::fromLatin1(name))->geometry());
        return r;
    };
    const auto hidden = lamps();
    link->setVisible(true);
    settle();
    EXPECT_EQ(lamps(), hidden);
    link->setVisible(false);
    settle();
    EXPECT_EQ(lamps(), hidden);
}

TEST_P(Layout, SettingsAndAboutTextsFitAndDisabledTextsLookDisabled) {
    settings.gdi_color_text = 0x000000;
    settings.gdi_color_bk = 0xD2DBD5;
    CSettingsDlg dialog(settings, nullptr, [] {
        return QStringList{QStringLiteral("ttyS0"), QStringLiteral("Modbus TCP")};
    });
    dialog.show();
    settle();
    EXPECT_TRUE(cutTexts(dialog).isEmpty()) << joined(cutTexts(dialog));

    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("ipAddress"));
    ASSERT_NE(address, nullptr);
    const int widest = address->fontMetrics().horizontalAdvance(QStringLiteral("192.168.100.200"));
    EXPECT_GE(address->width() - address->textMargins().left() - address->textMargins().right() - 8, widest);

    const QPalette& p = dialog.palette();
    EXPECT_NE(p.color(QPalette::Disabled, QPalette::WindowText),
              p.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::WindowText),
              greyedText(Qt::black, QColor(0xD5, 0xDB, 0xD2)));
    for (const QComboBox* list : dialog.findChildren<QComboBox*>())
        EXPECT_EQ(list->palette().color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black))
            << list->objectName().toStdString();

    CAboutDlg about(settings);
    about.show();
    settle();
    EXPECT_TRUE(cutTexts(about).isEmpty()) << joined(cutTexts(about));
}

TEST_P(Layout, ParameterEditorTextsFitAndLongDescriptionsStayReadable) {
    CSettDevDlg* editor = CSettDevDlg::open(14, false);
    ASSERT_NE(editor, nullptr);
    settle();
    EXPECT_TRUE(cutTexts(*editor).isEmpty()) << joined(cutTexts(*editor));

    // Every description either shows whole or ends with an ellipsis and offers itself as a tool tip.
    CParamTree* tree = editor->grid()->tree();
    CParamDescription* description = editor->grid()->description();
    int cutOnes = 0;
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        for (int c = 0; c < tree->topLevelItem(t)->childCount(); ++c) {
            tree->setCurrentItem(tree->topLevelItem(t)->child(c));
            if (description->descriptionCut()) {
                ++cutOnes;
                EXPECT_EQ(description->toolTip(), description->description());
            } else {
                EXPECT_TRUE(description->toolTip().isEmpty());
            }
        }
    EXPECT_GT(cutOnes, 0) << "the longest descriptions do not fit six rows";

    // Letters typed on a row do not move the selection to another row.
    QTreeWidgetItem* row = tree->topLevelItem(1)->child(0);
    tree->setCurrentItem(row, 0);
    for (QChar letter : QStringLiteral("trdu")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.unicode() - u'a'), Qt::NoModifier,
                        QString(letter));
        QApplication::sendEvent(tree, &press);
    }
    EXPECT_EQ(tree->currentItem(), row);
    CSettDevDlg::closeWithoutQuestions();
    settle();
}

INSTANTIATE_TEST_SUITE_P(Languages, Layout, testing::Values(CLanguage::kRussian, CLanguage::kEnglish),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::string(info.param == CLanguage::kRussian ? "Russian" : "English");
                         });

// The three answers to a failed parameter stand left to right in the order they are named.
TEST(MessageBox, CancelTryAgainContinueInThatOrder) {
    CLanguage::set(CLanguage::kEnglish);
    std::vector<QString> order;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->layout()->activate();
        auto buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* b : buttons)
            order.push_back(b->text());
        box->done(0);
    });
    vxMessage(nullptr, QStringLiteral("Error read value"), S(Str::CaptionWarning),
              {.icon = VxIcon::Warning, .buttons = VxButtons::CancelTryContinue});
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("Cancel"), QStringLiteral("Try Again"),
                                           QStringLiteral("Continue")}));
}

} // namespace

namespace {
// Qt's own dialogs and buttons speak Russian when the program does: its catalogue is installed and loaded.
TEST(QtTranslations, RussianCatalogueLoadsAndEnglishNeedsNone) {
    const QString source = QStringLiteral("Show Details...");
    ASSERT_TRUE(installQtTranslations(*qApp, CLanguage::kEnglish));
    EXPECT_EQ(QCoreApplication::translate("QMessageBox", "Show Details..."), source);
    ASSERT_TRUE(installQtTranslations(*qApp, CLanguage::kRussian))
        << "qt6-translations-l10n is not installed";
    EXPECT_NE(QCoreApplication::translate("QMessageBox", "Show Details..."), source);
    // With the program's own texts for what Qt's catalogue lacks.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
              QString::fromUtf8("Папка"));
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(QCoreApplication::translate("QMessageBox", "Show Details..."), source);
}
} // namespace
