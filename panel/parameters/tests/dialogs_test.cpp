// Accept and refuse rules of the firmware-version dialog.
#include "parameters/ui/firmwaredlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The list index is the version minus 10, which the next test uses to pick version 10 by index 0.
TEST(FirmwareDlgTest, OffersTenToNineteenWithNineteenSelected) {
    CFirmwareDlg dlg;
    ASSERT_EQ(dlg.versionList()->count(), 10);
    EXPECT_EQ(dlg.versionList()->itemText(0), "10");
    EXPECT_EQ(dlg.versionList()->itemText(9), "19");
    EXPECT_EQ(dlg.versionList()->currentText(), "19");
    EXPECT_EQ(dlg.windowTitle(), "Firmware VX-742");
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(FirmwareDlgTest, OnlyOkCloses) {
    CFirmwareDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Escape, close() and reject() would each end an ordinary QDialog. Here the window has to stay
    // until the button is clicked.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(dlg.versionList(), Qt::Key_Return);
    dlg.close();
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());

    dlg.versionList()->setCurrentIndex(0);
    dlg.okButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.chosenVersion(), 10);
}

TEST(FirmwareDlgTest, NoSelectionEndsWithCancel) {
    CFirmwareDlg dlg;
    dlg.show();
    // Index -1 clears the selection. The button still closes the dialog, but with Rejected, so the
    // caller can tell that no version was chosen.
    dlg.versionList()->setCurrentIndex(-1);
    dlg.okButton()->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
