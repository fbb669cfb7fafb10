/*
 * Drives the settings window as a user would, with keys, clicks and the buttons' actions, and
 * checks the controls, the messages, the settings object and the file on disk. Each test first
 * prepares the settings, then calls open(), which builds the window from them. Messages go to a
 * hook that records them and gives a chosen answer, so a test can compare their exact number and
 * order. The modal colour and folder choosers are answered by a timer started beforehand.
 */
#include "app_windows/ipv4_edit.h"
#include "app_windows/my_browse.h"
#include "app_windows/number_edit.h"
#include "app_windows/rect_color.h"
#include "app_windows/settings_dlg.h"
#include "core/language.h"
#include "core/settings.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Shown {
    QString text;
    QString caption;
    VxButtons buttons;
};

// A fixed list keeps the results independent of the machine's ports. The window adds "Modbus TCP"
// after these two, at index 2.
const QStringList kPorts = {"/dev/ttyS0", "/dev/ttyUSB0"};

class SettingsDlgTest : public testing::Test {
  protected:
    // The language is global and one test switches it to Russian, so it is set again for each
    // test. The temporary folder is new each time, so load() finds no file and the tests start
    // from the default values.
    void SetUp() override {
        CLanguage::set(CLanguage::kEnglish);
        settings = std::make_unique<CSettings>(dir.filePath("settings.ini"));
        settings->load();
    }

    // May be called again within a test: the new window is built from the current settings first,
    // then the assignment destroys the old one.
    void open() {
        dlg = std::make_unique<CSettingsDlg>(*settings, nullptr, [] { return kPorts; });
        dlg->show();
    }

    // Answers every question with `answer` and records what was shown.
    VxMessageHookScope recordMessages(VxAnswer answer) {
        // A message with only an OK button gets Ok whatever the answer is, so `answer` steers just
        // the real questions. Tests that need two different answers in turn hold each returned
        // scope in a block of its own.
        return VxMessageHookScope([this, answer](const QString& text, const QString& caption, VxButtons b) {
            shown.push_back({text, caption, b});
            return b == VxButtons::Ok ? VxAnswer::Ok : answer;
        });
    }

    QStringList shownTexts() const {
        QStringList texts;
        for (const Shown& s : shown)
            texts << s.text;
        return texts;
    }

    // Typing with key events passes through the field's validator, which setText() would bypass.
    // The field must be enabled, since a disabled widget ignores keys; an empty text leaves it
    // blank.
    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    // A missing file reads as empty, so a before-and-after comparison also works when nothing has
    // been saved yet.
    QByteArray fileBytes() const {
        QFile f(dir.filePath("settings.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, and this order matters: the window keeps a reference
    // to the settings, so it must go before them.
    QTemporaryDir dir;
    std::unique_ptr<CSettings> settings;
    std::unique_ptr<CSettingsDlg> dlg;
    std::vector<Shown> shown;
};

TEST_F(SettingsDlgTest, OpensWithTheStoredSettings) {
    settings->set_com_name("/dev/ttyUSB0");
    settings->set_tcp_adr("10.1.2.3");
    settings->tcp_port = 1502;
    // The serial settings hold list positions, not the values themselves: speed 1 is "19200",
    // parity 2 is even and stop bits 0 is "1".
    settings->com_speed = 1;
    settings->com_parity = 2;
    settings->com_stop = 0;
    settings->com_bits = 7; // outside the list: no selection
    settings->modbus_adr = 7;
    settings->modbus_mode = 1;
    settings->modbus_timeout = 250;
    settings->modbus_responce = 5;
    settings->modbus_lost_connect = 9;
    settings->gdi_color_text_value = 0x123456;
    settings->db_dwTime = 3;
    settings->set_db_new_path("/srv/vx");
    settings->win_language = 1;
    settings->win_autoconn = 1;
    settings->win_fullscreen = 0;
    open();

    EXPECT_EQ(dlg->windowTitle(), S(Str::SettingsCaption));
    EXPECT_EQ(dlg->portList()->count(), 3);
    EXPECT_EQ(dlg->portList()->itemText(2), "Modbus TCP");
    EXPECT_EQ(dlg->portList()->currentText(), "/dev/ttyUSB0");
    EXPECT_EQ(dlg->addressField()->text(), "10.1.2.3");
    EXPECT_EQ(dlg->tcpPortField()->text(), "1502");
    EXPECT_EQ(dlg->speedList()->currentText(), "19200");
    EXPECT_EQ(dlg->parityList()->currentText(), S(Str::ParityEven));
    EXPECT_EQ(dlg->stopBitsList()->currentText(), "1");
    EXPECT_EQ(dlg->dataBitsList()->currentIndex(), -1);
    EXPECT_EQ(dlg->unitAddressField()->value(), 7);
    EXPECT_EQ(dlg->modeList()->currentText(), "ASCII");
    EXPECT_EQ(dlg->timeoutField()->text(), "250");
    EXPECT_EQ(dlg->repetitionsList()->currentText(), "5");
    EXPECT_EQ(dlg->lostConnectionField()->text(), "9");
    EXPECT_EQ(dlg->swatch(2)->color(), 0x123456u);
    // A colour that was merely loaded must not count as changed, because a changed colour brings
    // the restart notice on Save.
    EXPECT_FALSE(dlg->swatch(2)->changed());
    EXPECT_EQ(dlg->periodField()->text(), "3");
    EXPECT_EQ(dlg->folderField()->text(), "/srv/vx");
    EXPECT_EQ(dlg->languageList()->currentText(), S(Str::LanguageEnglish));
    EXPECT_FALSE(dlg->autorunBox()->isChecked());
    EXPECT_TRUE(dlg->autoconnectBox()->isChecked());
    EXPECT_FALSE(dlg->fullscreenBox()->isChecked());
    // Serial link: the serial lists are on, the TCP fields off; the database is off with its fields.
    EXPECT_TRUE(dlg->speedList()->isEnabled());
    EXPECT_TRUE(dlg->modeList()->isEnabled());
    EXPECT_FALSE(dlg->addressField()->isEnabled());
    EXPECT_FALSE(dlg->tcpPortField()->isEnabled());
    EXPECT_FALSE(dlg->periodField()->isEnabled());
    EXPECT_FALSE(dlg->folderField()->isEnabled());
    // Filling the controls from the settings must not look like an edit, or Exit would ask about
    // changes that nobody made.
    EXPECT_FALSE(dlg->modified());
}

TEST_F(SettingsDlgTest, PortSelectionAndLinkKind) {
    const struct {
        QString stored;
        QString selected;
    } cases[] = {
        {"Modbus TCP", "Modbus TCP"},     {"modbus tcp", "Modbus TCP"}, {"COM7", "/dev/ttyS0"},
        {"/DEV/TTYUSB0", "/dev/ttyUSB0"}, {"ttyUSB0", "/dev/ttyUSB0"},  {"COM1", "/dev/ttyS0"},
    };
    // Names match without regard to case, and "ttyUSB0" finds its full path. "COM7" has no entry
    // here, so the first one, /dev/ttyS0, is selected.
    for (const auto& c : cases) {
        settings->set_com_name(c.stored);
        open();
        EXPECT_EQ(dlg->portList()->currentText(), c.selected) << c.stored.toStdString();
        const bool tcp = c.selected == "Modbus TCP";
        // The labels are checked along with the controls, since they must turn grey and back
        // together with them.
        for (QWidget* serial : std::initializer_list<QWidget*>{
                 dlg->speedList(), dlg->parityList(), dlg->stopBitsList(), dlg->dataBitsList(),
                 dlg->modeList(), dlg->findChild<QLabel*>("label156")})
            EXPECT_EQ(serial->isEnabled(), !tcp) << serial->objectName().toStdString();
        for (QWidget* net : std::initializer_list<QWidget*>{dlg->addressField(), dlg->tcpPortField(),
                                                            dlg->findChild<QLabel*>("label153")})
            EXPECT_EQ(net->isEnabled(), tcp) << net->objectName().toStdString();
        // The port list stays enabled for both kinds of link; otherwise there would be no way back
        // from TCP.
        EXPECT_TRUE(dlg->portList()->isEnabled());
    }

    // Choosing the TCP entry switches the fields over at once and counts as a change.
    settings->set_com_name("COM1");
    open();
    dlg->portList()->setFocus();
    // End jumps to the last entry. A key also emits the combo box's activated signal, which
    // setCurrentIndex() does not.
    QTest::keyClick(dlg->portList(), Qt::Key_End);
    EXPECT_EQ(dlg->portList()->currentText(), "Modbus TCP");
    EXPECT_TRUE(dlg->addressField()->isEnabled());
    EXPECT_FALSE(dlg->speedList()->isEnabled());
    EXPECT_TRUE(dlg->modified());
}

TEST_F(SettingsDlgTest, SaveStoresEveryControlAndSaysSo) {
    // The window starts on TCP because the address and port fields take typing only then. The link
    // is changed to serial after they are filled.
    settings->set_com_name("Modbus TCP");
    open();
    retype(dlg->addressField(), "192.168.7.20");
    retype(dlg->tcpPortField(), "1502");
    retype(dlg->unitAddressField(), "12");
    retype(dlg->timeoutField(), "300");
    retype(dlg->lostConnectionField(), "8");
    dlg->portList()->setFocus();
    // Up moves from index 2, the TCP entry, to index 1. This disables the address fields, yet
    // their values are still expected in the file below.
    QTest::keyClick(dlg->portList(), Qt::Key_Up);
    EXPECT_EQ(dlg->portList()->currentText(), "/dev/ttyUSB0");
    dlg->speedList()->setCurrentIndex(1);
    dlg->repetitionsList()->setCurrentIndex(0);
    dlg->databaseBox()->click();
    EXPECT_TRUE(dlg->periodField()->isEnabled()); // the database box enables its fields
    retype(dlg->periodField(), "60");
    retype(dlg->folderField(), "/var/lib/vx");
    dlg->multicopyBox()->click();
    EXPECT_TRUE(dlg->modified());

    const auto hook = recordMessages(VxAnswer::Ok);
    dlg->onSave();
    // Comparing the whole list also proves that no restart notice came, as neither a colour nor
    // the language was changed.
    EXPECT_EQ(shownTexts(), QStringList{S(Str::SettingsSaved)});
    EXPECT_EQ(shown[0].caption, S(Str::SettingsCaption));
    EXPECT_FALSE(dlg->modified());
    EXPECT_TRUE(dlg->isVisible()); // the window stays open

    // A second settings object reads the file again, so the checks prove what reached the disk and
    // not just what is in memory.
    CSettings reloaded(dir.filePath("settings.ini"));
    reloaded.load();
    EXPECT_EQ(reloaded.tcp_adr(), "192.168.7.20");
    EXPECT_EQ(reloaded.tcp_port.load(), 1502);
    EXPECT_EQ(reloaded.com_name(), "/dev/ttyUSB0");
    EXPECT_EQ(reloaded.com_speed.load(), 1);
    EXPECT_EQ(reloaded.modbus_adr.load(), 12);
    EXPECT_EQ(reloaded.modbus_timeout.load(), 300);
    EXPECT_EQ(reloaded.modbus_responce.load(), 0);
    EXPECT_EQ(reloaded.modbus_lost_connect.load(), 8);
    EXPECT_EQ(reloaded.db_bEnable.load(), 1);
    EXPECT_EQ(reloaded.db_dwTime.load(), 60);
    EXPECT_EQ(reloaded.db_new_path(), "/var/lib/vx");
    EXPECT_EQ(reloaded.win_multicopy.load(), 1);
    // This box was not touched: 1 is the default, and Save must carry it through unchanged.
    EXPECT_EQ(reloaded.win_fullscreen.load(), 1);
}

TEST_F(SettingsDlgTest, PickedColourIsSavedWithTheRestartNotice) {
    open();
    // The chooser is modal, so click() below does not return until it closes. The timer must be
    // set first; it fires inside the chooser's own event loop and fills it in there.
    QTimer::singleShot(0, [] {
        auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        chooser->setCurrentColor(QColor(10, 20, 30));
        chooser->accept();
    });
    dlg->changeButton(1)->click();
    // The colour number holds red in its lowest byte: red 10 (0A), green 20 (14) and blue 30 (1E)
    // give 0x1E140A.
    EXPECT_EQ(dlg->swatch(1)->color(), 0x1E140Au);
    EXPECT_TRUE(dlg->swatch(1)->changed());
    EXPECT_TRUE(dlg->modified());

    const auto hook = recordMessages(VxAnswer::Ok);
    dlg->onSave();
    EXPECT_EQ(shownTexts(), (QStringList{S(Str::SettingsSaved), S(Str::RestartNeeded)}));
    EXPECT_EQ(settings->gdi_color_bk.load(), 0x1E140Au);
}

TEST_F(SettingsDlgTest, CancelledColourChoiceChangesNothing) {
    open();
    // Closing the chooser counts as a rejection, so the swatch must keep its colour and the window
    // must stay unmodified.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    dlg->changeButton(0)->click();
    EXPECT_FALSE(dlg->swatch(0)->changed());
    EXPECT_FALSE(dlg->modified());
}

TEST_F(SettingsDlgTest, ResetFillsDefaultsButSavesNothing) {
    settings->set_com_name("Modbus TCP");
    settings->tcp_port = 1502;
    settings->modbus_timeout = 900;
    settings->db_bEnable = 1;
    settings->win_language = 1;
    settings->setChanged(true);
    settings->save();
    // Taken after the changed values are saved, so that the comparison at the end shows whether
    // Reset or Exit wrote anything.
    const QByteArray before = fileBytes();
    CLanguage::set(CLanguage::kRussian); // the language in use, not the stored one, is the default
    open();

    {
        // Answering No must leave the controls and the modified state alone; 1502 is the stored
        // port, not the default 502.
        const auto hook = recordMessages(VxAnswer::No);
        dlg->onReset();
        EXPECT_EQ(shownTexts(), QStringList{S(Str::ResetSettingsQuestion)});
        EXPECT_EQ(shown[0].buttons, VxButtons::YesNo);
        EXPECT_EQ(dlg->tcpPortField()->text(), "1502");
        EXPECT_FALSE(dlg->modified());
    }
    {
        const auto hook = recordMessages(VxAnswer::Yes);
        dlg->onReset();
    }
    EXPECT_EQ(dlg->addressField()->text(), "127.0.0.1");
    EXPECT_EQ(dlg->tcpPortField()->text(), "502");
    EXPECT_EQ(dlg->portList()->currentIndex(), 0);
    EXPECT_TRUE(dlg->speedList()->isEnabled()); // the link-kind rule follows the first entry
    EXPECT_EQ(dlg->stopBitsList()->currentText(), "2");
    EXPECT_EQ(dlg->dataBitsList()->currentText(), "8");
    EXPECT_EQ(dlg->timeoutField()->text(), "100");
    EXPECT_EQ(dlg->repetitionsList()->currentText(), "3");
    EXPECT_EQ(dlg->lostConnectionField()->text(), "5");
    EXPECT_EQ(dlg->swatch(0)->color(), 0x000000u);
    // With red in the lowest byte this is red 213 (D5), green 219 (DB) and blue 210 (D2).
    EXPECT_EQ(dlg->swatch(1)->color(), 0xD2DBD5u);
    EXPECT_EQ(dlg->swatch(2)->color(), 0x000080u);
    // No one picked a colour for this swatch, so the mark can only come from Reset. Save depends
    // on it to announce the restart.
    EXPECT_TRUE(dlg->swatch(3)->changed());
    EXPECT_FALSE(dlg->databaseBox()->isChecked());
    // The stored settings had the database on. Clearing the box must also disable its fields,
    // though the period is still filled with its default.
    EXPECT_FALSE(dlg->periodField()->isEnabled());
    EXPECT_EQ(dlg->periodField()->text(), "1");
    EXPECT_EQ(dlg->languageList()->currentIndex(), 0);
    EXPECT_TRUE(dlg->fullscreenBox()->isChecked());
    EXPECT_TRUE(dlg->modified());

    // Exit asks; Cancel keeps the window, OK leaves it without saving.
    shown.clear();
    {
        const auto hook = recordMessages(VxAnswer::Cancel);
        EXPECT_FALSE(dlg->onExit());
    }
    EXPECT_TRUE(dlg->isVisible());
    {
        const auto hook = recordMessages(VxAnswer::Ok);
        EXPECT_TRUE(dlg->onExit());
    }
    EXPECT_EQ(shownTexts(),
              (QStringList{S(Str::UnsavedSettingsExitQuestion), S(Str::UnsavedSettingsExitQuestion)}));
    EXPECT_EQ(shown[0].buttons, VxButtons::OkCancel);
    EXPECT_FALSE(dlg->isVisible());
    // Leaving with OK discards the reset values: both the file and the settings in memory still
    // hold what was there before.
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(settings->tcp_port.load(), 1502);
}

TEST_F(SettingsDlgTest, ExitWithoutChangesAsksNothing) {
    open();
    // Cancel would keep the window open if a question came, so the true result and the empty list
    // both show that none did.
    const auto hook = recordMessages(VxAnswer::Cancel);
    EXPECT_TRUE(dlg->onExit());
    EXPECT_TRUE(shown.empty());
}

TEST_F(SettingsDlgTest, CloseBoxAsksLikeExitAndKeysDoNothing) {
    open();
    // QDialog itself would close on Escape, and Return could press a default button. The window
    // must ignore both, so that a stray key cannot end the editing.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(dlg->isVisible());
    dlg->autorunBox()->click();
    {
        const auto hook = recordMessages(VxAnswer::Cancel);
        // close() returns false when the close event is refused, which is how Cancel shows up
        // here. The later OK lets the same call succeed.
        EXPECT_FALSE(dlg->close());
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(shownTexts(), QStringList{S(Str::UnsavedSettingsExitQuestion)});
    {
        const auto hook = recordMessages(VxAnswer::Ok);
        EXPECT_TRUE(dlg->close());
    }
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(SettingsDlgTest, LanguageChangeAnnouncesTheRestart) {
    open();
    const auto hook = recordMessages(VxAnswer::Ok);
    dlg->languageList()->setFocus();
    // Down moves from index 0 to index 1. The notice must come at this choice, before anything is
    // saved.
    QTest::keyClick(dlg->languageList(), Qt::Key_Down);
    EXPECT_EQ(shownTexts(), QStringList{S(Str::RestartNeeded)});
    EXPECT_EQ(shown[0].caption, S(Str::SettingsCaption));
    dlg->onSave();
    EXPECT_EQ(settings->win_language.load(), 1);
    // Save adds only its own message; the restart was already announced when the language was
    // chosen and is not repeated.
    EXPECT_EQ(shownTexts(), (QStringList{S(Str::RestartNeeded), S(Str::SettingsSaved)}));
}

TEST_F(SettingsDlgTest, LanguageOnlyChangeAsksBeforeExit) {
    open();
    {
        const auto hook = recordMessages(VxAnswer::Cancel);
        dlg->languageList()->setFocus();
        QTest::keyClick(dlg->languageList(), Qt::Key_Down);
        EXPECT_TRUE(dlg->modified());
        EXPECT_FALSE(dlg->onExit()); // Cancel keeps the window and the choice
        EXPECT_EQ(shownTexts(), (QStringList{S(Str::RestartNeeded), S(Str::UnsavedSettingsExitQuestion)}));
        EXPECT_EQ(shown[1].buttons, VxButtons::OkCancel);
    }
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->languageList()->currentIndex(), 1);
    // The choice lives in the list alone until Save, so the setting still holds 0 while the list
    // shows 1.
    EXPECT_EQ(settings->win_language.load(), 0);
    const auto hook = recordMessages(VxAnswer::Ok);
    EXPECT_TRUE(dlg->onExit());
    EXPECT_EQ(settings->win_language.load(), 0); // leaving with OK saves nothing
}

// A field emptied and left so holds no number; Save refuses it with its range instead of keeping the old
// value behind the user's back.
TEST_F(SettingsDlgTest, EmptiedNumberFieldIsRefusedOnSave) {
    settings->set_com_name("Modbus TCP"); // the address fields take input
    open();
    CNumberEdit* const fields[] = {dlg->unitAddressField(), dlg->timeoutField(), dlg->lostConnectionField(),
                                   dlg->tcpPortField(), dlg->periodField()};
    dlg->databaseBox()->click(); // the period field takes input
    // One field at a time is empty, so the message must give that field's own range. This shows
    // that each of the five is checked.
    for (CNumberEdit* field : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        const QString before = QString::fromUtf8(fileBytes());
        retype(field, "");
        shown.clear();
        {
            const auto hook = recordMessages(VxAnswer::Ok);
            dlg->onSave();
        }
        // This is an ASSERT because the next check reads shown[0], which would be out of bounds if
        // no message had come.
        ASSERT_EQ(shownTexts(),
                  QStringList{formatS(Str::RangeMessageWhole, field->minimum(), field->maximum())});
        EXPECT_EQ(shown[0].caption, S(Str::SettingsCaption));
        EXPECT_EQ(QString::fromUtf8(fileBytes()), before); // nothing stored
        EXPECT_TRUE(dlg->modified());
        // The field gets a valid number again; left empty, it would be refused in the next round
        // as well and the message could name the wrong range.
        retype(field, "7");
    }
    shown.clear();
    const auto hook = recordMessages(VxAnswer::Ok);
    dlg->onSave();
    EXPECT_EQ(shownTexts(), QStringList{S(Str::SettingsSaved)});
    EXPECT_EQ(settings->modbus_adr.load(), 7);
    EXPECT_EQ(settings->modbus_timeout.load(), 7);
    EXPECT_EQ(settings->modbus_lost_connect.load(), 7);
    EXPECT_EQ(settings->tcp_port.load(), 7);
    EXPECT_EQ(settings->db_dwTime.load(), 7);
}

TEST_F(SettingsDlgTest, NumberFieldsRefuseWhatIsNoNumber) {
    settings->set_com_name("Modbus TCP"); // the address fields take input
    open();
    retype(dlg->periodField(), "0");
    EXPECT_EQ(dlg->periodField()->text(), "1"); // a period of 0 becomes 1 at once
    EXPECT_EQ(dlg->periodField()->value(), 1);

    // The letter and the minus sign are refused one by one as they are typed, and the digits
    // around them join to 42.
    retype(dlg->unitAddressField(), "4x-2");
    EXPECT_EQ(dlg->unitAddressField()->text(), "42");
    // The last 0 would make 70000, beyond the largest TCP port, 65535, so it is refused and 7000
    // stays.
    retype(dlg->tcpPortField(), "70000");
    EXPECT_EQ(dlg->tcpPortField()->text(), "7000");
    retype(dlg->timeoutField(), "");
    // An empty field still reports its last number through value(), here the default 100. A caller
    // therefore cannot detect emptiness from value() alone.
    EXPECT_EQ(dlg->timeoutField()->value(), 100); // being retyped: the last number stays
    retype(dlg->timeoutField(), "250");
    // Typed key by key: "a" is refused, giving 10; the second 0 of "300" is refused, giving 30;
    // the dot after 3 would start a fifth part and is refused, so the final 4 joins the 3 as 34.
    retype(dlg->addressField(), "1a0.300.2.3.4");
    EXPECT_EQ(dlg->addressField()->text(), "10.30.2.34"); // "a", "300" and a fifth part are refused

    const auto hook = recordMessages(VxAnswer::Ok);
    dlg->onSave();
    EXPECT_EQ(settings->modbus_adr.load(), 42);
    EXPECT_EQ(settings->tcp_port.load(), 7000);
    EXPECT_EQ(settings->modbus_timeout.load(), 250);
    EXPECT_EQ(settings->db_dwTime.load(), 1);
    EXPECT_EQ(settings->tcp_adr(), "10.30.2.34");
}

TEST_F(SettingsDlgTest, StoredAddressThatIsNoAddress) {
    // A host name is not resolved. It shows as the same address that stands for any other text
    // that is not an IPv4 address.
    settings->set_tcp_adr("device.local");
    open();
    EXPECT_EQ(dlg->addressField()->text(), "255.255.255.255");
}

TEST_F(SettingsDlgTest, BrowseReplacesTheFolder) {
    QTemporaryDir chosen;
    open();
    // The folder field is disabled until the database box is ticked.
    dlg->databaseBox()->click();
    // As with the colour chooser, the timer must be set before browse(), which does not return
    // until the modal chooser closes.
    QTimer::singleShot(0, [&chosen] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        chooser->setDirectory(chosen.path());
        chooser->selectFile(chosen.path());
        // QFileDialog makes accept() protected, while it is public in QDialog. The cast allows the
        // call, and being virtual it still runs QFileDialog's own version.
        static_cast<QDialog*>(chooser)->accept();
    });
    EXPECT_TRUE(dlg->folderField()->browse());
    EXPECT_EQ(dlg->folderField()->text(), chosen.path());
    EXPECT_TRUE(dlg->modified());
}

} // namespace
