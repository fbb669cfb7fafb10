/*
 * Shows the program's settings in a window of controls and writes them back when the user saves.
 * The constructor builds four groups, fills the port list and then loads the stored values. User
 * edits set m_modified through signals that changes made by code do not emit, so loading leaves
 * the window unmarked. Save copies the controls into the shared settings object, while Reset
 * changes just the controls. Exit and the close box both ask first when there are unsaved edits.
 */
#include "app_windows/settings_dlg.h"

#include "app_windows/ipv4_edit.h"
#include "app_windows/my_browse.h"
#include "app_windows/number_edit.h"
#include "app_windows/rect_color.h"
#include "core/colorref.h"
#include "core/language.h"
#include "core/port_name.h"
#include "core/settings.h"
#include "widgets/interface_colours.h"
#include "widgets/pictures.h"
#include "widgets/vxmsg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Largest value of the plain number fields: nine digits, so that every text the field takes is a
// number in range.
constexpr int kNumberMax = 999999999;
constexpr int kUnitAddressMax = 255;
constexpr int kTcpPortMax = 65535;
// The repetitions list runs from 0 to this number, so the index of an entry equals the count it
// shows.
constexpr int kRepetitionsMax = 10;

// Defaults that Reset puts into the controls.
constexpr std::uint32_t kDefaultColours[CSettingsDlg::kSwatches] = {
    colorRef(0, 0, 0), colorRef(213, 219, 210), colorRef(128, 0, 0), colorRef(213, 219, 210)};
// Swatch order is text, background, value text, value background. The defaults above, the colours
// loaded in showStoredSettings, the indexes in onSave and the label ids follow it too, so a new
// order has to be made in all these places.
const char* const kSwatchNames[CSettingsDlg::kSwatches] = {"textColour", "backgroundColour",
                                                           "valueTextColour", "valueBackgroundColour"};

// Selects a stored index; an index outside the list leaves it without selection.
void selectIndex(QComboBox* box, int index) {
    // With two speeds in the list, a stored index of 5 gives -1. storeIndex then skips that list,
    // so a save keeps the stored 5 unless an entry has been selected in the meantime.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

// Stores a list's selection; a list without selection leaves the setting as it was.
void storeIndex(std::atomic<int>& setting, const QComboBox* box) {
    // currentIndex() is -1 without a selection; writing that would put an index into the settings
    // that matches no entry.
    if (box->currentIndex() >= 0)
        setting = box->currentIndex();
}

// Works on a copy because replace() changes the string in place.
QString multiline(const QString& text) {
    QString shown = text;
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// The settings are held by reference and must outlive the window. A given ports function replaces
// the probe of the real devices; an empty one leaves the probe in use.
CSettingsDlg::CSettingsDlg(CSettings& settings, QWidget* parent, std::function<QStringList()> ports)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(S(Str::SettingsCaption));
    setWindowIcon(vxIcon(VxPic::WindowIcon));
    setAutoFillBackground(true);

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(buildConnectionGroup());
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(buildColourGroup());
    right->addWidget(buildDatabaseGroup());
    right->addWidget(buildSystemGroup());
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    // connect() stores its own copy of each action, so this local table may go when the
    // constructor returns.
    const struct {
        Str::Id text;
        const char* name;
        std::function<void()> action;
    } actions[] = {{Str::SettingsResetToDefaults, "resetButton", [this] { onReset(); }},
                   {Str::SettingsSave, "saveButton", [this] { onSave(); }},
                   {Str::SettingsExit, "exitButton", [this] { onExit(); }}};
    buttons->addStretch(1);
    for (const auto& a : actions) {
        auto* b = new QPushButton(S(a.text), this);
        b->setObjectName(QLatin1String(a.name));
        b->setAutoDefault(false); // Enter does nothing in this window
        connect(b, &QPushButton::clicked, this, a.action);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    applyInterfaceColours(*this, toQColor(settings.gdi_color_bk), toQColor(settings.gdi_color_text));

    // The port list has to be complete before the settings are shown, because the stored port is
    // looked up among the entries present; an empty list would leave nothing to select.
    fillPortList(ports ? ports() : probeSerialPorts());
    showStoredSettings();
}

QLabel* CSettingsDlg::label(Str::Id textId) {
    auto* l = new QLabel(multiline(S(textId)), this);
    // The text id becomes part of the object name: id 12 gives "label12".
    l->setObjectName(QStringLiteral("label%1").arg(unsigned(textId)));
    return l;
}

QComboBox* CSettingsDlg::list(const char* name, const QStringList& items) {
    auto* box = new QComboBox(this);
    box->setObjectName(QLatin1String(name));
    box->addItems(items);
    // activated comes from a pick by the user, even of the entry already shown, and not from
    // setCurrentIndex(). Loading and Reset can therefore set a list without calling markModified.
    connect(box, &QComboBox::activated, this, &CSettingsDlg::markModified);
    return box;
}

CNumberEdit* CSettingsDlg::number(const char* name, int minimum, int maximum) {
    auto* field = new CNumberEdit(minimum, maximum, this);
    field->setObjectName(QLatin1String(name));
    // textEdited reports typing but not setText(), so setValue() does not count as an edit.
    // Emptying the field does count, although value() keeps its last number.
    connect(field, &QLineEdit::textEdited, this, &CSettingsDlg::markModified);
    return field;
}

QCheckBox* CSettingsDlg::checkBox(const char* name, Str::Id textId) {
    auto* box = new QCheckBox(S(textId), this);
    box->setObjectName(QLatin1String(name));
    // Unlike toggled, clicked is not emitted by setChecked(), so showing a stored value does not
    // mark the window as modified.
    connect(box, &QCheckBox::clicked, this, &CSettingsDlg::markModified);
    return box;
}

QWidget* CSettingsDlg::buildConnectionGroup() {
    auto* group = new QGroupBox(S(Str::ConnectionGroup), this);
    group->setObjectName(QStringLiteral("connectionGroup"));
    auto* grid = new QGridLayout(group);

    m_address = new CIpv4Edit(this);
    m_address->setObjectName(QStringLiteral("ipAddress"));
    connect(m_address, &QLineEdit::textEdited, this, &CSettingsDlg::markModified);
    m_tcpPort = number("tcpPort", 0, kTcpPortMax);
    // Stays empty until fillPortList runs at the end of the constructor.
    m_port = list("portList", {});
    // A second slot on the same signal: list() has already connected markModified, and this one
    // enables the fields that fit the chosen link.
    connect(m_port, &QComboBox::activated, this, &CSettingsDlg::applyLinkKind);
    // The settings hold the index, not the number: 0 is 9600 and 1 is 19200. Inserting an entry in
    // front would change the meaning of settings already saved; the same goes for the other fixed
    // lists.
    m_speed = list("speedList", {QStringLiteral("9600"), QStringLiteral("19200")});
    m_parity = list("parityList", {S(Str::ParityNone), S(Str::ParityOdd), S(Str::ParityEven)});
    m_stopBits = list("stopBitsList", {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    m_dataBits = list("dataBitsList",
                      {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    m_unitAddress = number("unitAddress", 0, kUnitAddressMax);
    m_mode = list("modeList", {QStringLiteral("RTU"), QStringLiteral("ASCII")});
    m_timeout = number("timeout", 0, kNumberMax);
    QStringList repetitions;
    for (int i = 0; i <= kRepetitionsMax; ++i)
        repetitions << QString::number(i);
    m_repetitions = list("repetitionsList", repetitions);
    m_lostConnection = number("lostConnection", 0, kNumberMax);

    m_addressLabel = label(Str::IpAddressLabel);
    m_tcpPortLabel = label(Str::TcpPortLabel);
    // Kept in a member, in the order of their controls, since applyLinkKind greys these labels as
    // a set.
    m_serialLabels = {label(Str::BaudRateLabel), label(Str::ParityLabel), label(Str::StopBitsLabel),
                      label(Str::DataBitsLabel)};
    const std::pair<QLabel*, QWidget*> rows[] = {
        {m_addressLabel, m_address},
        {m_tcpPortLabel, m_tcpPort},
        {label(Str::ComPortLabel), m_port},
        {m_serialLabels[0], m_speed},
        {m_serialLabels[1], m_parity},
        {m_serialLabels[2], m_stopBits},
        {m_serialLabels[3], m_dataBits},
        {label(Str::DeviceAddressLabel), m_unitAddress},
        {label(Str::RtuAsciiLabel), m_mode},
        {label(Str::ResponseTimeoutLabel), m_timeout},
        {label(Str::RetriesLabel), m_repetitions},
        {label(Str::LinkLossTimeLabel), m_lostConnection},
    };
    int row = 0;
    for (const auto& [text, control] : rows) {
        grid->addWidget(text, row, 0);
        // The row advances here, after the label has used it, so a label and its control share one
        // line.
        grid->addWidget(control, row++, 1);
    }
    return group;
}

QWidget* CSettingsDlg::buildColourGroup() {
    auto* group = new QGroupBox(S(Str::DisplayGroup), this);
    group->setObjectName(QStringLiteral("colourGroup"));
    auto* grid = new QGridLayout(group);
    for (int i = 0; i < kSwatches; ++i) {
        auto* swatch = new CRectColor(this);
        swatch->setObjectName(QLatin1String(kSwatchNames[i]));
        auto* change = new QPushButton(S(Str::SettingsChange), this);
        change->setObjectName(QLatin1String(kSwatchNames[i]) + QStringLiteral("Change"));
        change->setAutoDefault(false);
        // The index is captured by value, so each button keeps its own swatch after the loop has
        // moved on.
        connect(change, &QPushButton::clicked, this, [this, i] { pickColour(i); });
        m_swatches[std::size_t(i)] = swatch;
        m_changeButtons[std::size_t(i)] = change;
        // Needs the four label texts to have consecutive ids in swatch order: i = 2 takes the id
        // two above TextColourLabel.
        grid->addWidget(label(Str::TextColourLabel + unsigned(i)), i, 0);
        grid->addWidget(swatch, i, 1);
        grid->addWidget(change, i, 2);
    }
    return group;
}

QWidget* CSettingsDlg::buildDatabaseGroup() {
    auto* group = new QGroupBox(S(Str::DatabaseGroup), this);
    group->setObjectName(QStringLiteral("databaseGroup"));
    auto* grid = new QGridLayout(group);
    m_database = checkBox("databaseEnabled", Str::UseDatabaseCheck);
    // The box has already changed state when clicked arrives, so the slot can read the new state
    // with isChecked().
    connect(m_database, &QCheckBox::clicked, this, &CSettingsDlg::applyDatabaseEnable);
    m_period = number("logPeriod", 0, kNumberMax);
    // The field's minimum is 0, so a typed 0 passes the validator, arrives here as valueEdited(0)
    // and turns into 1 at once. setValue() emits nothing, so the correction does not call this
    // slot again.
    connect(m_period, &CNumberEdit::valueEdited, this, [this](int value) {
        if (value == 0)
            m_period->setValue(1); // a logging period of 0 seconds would mean no period at all
    });
    m_folder = new CMyBrowse(this);
    m_folder->setObjectName(QStringLiteral("databaseFolder"));
    // Covers typing and the folder chooser alike, because CMyBrowse::browse() emits textEdited
    // itself after setting the text.
    connect(m_folder, &QLineEdit::textEdited, this, &CSettingsDlg::markModified);
    m_databaseLabels = {label(Str::WritePeriodLabel), label(Str::DatabasePathLabel),
                        label(Str::DatabasePathHint)};
    // A wrapped label inside a dialog gets no height for its width from the window's layout, so the
    // hint is given a width and the height that its lines need at that width.
    constexpr int kHintWidth = 360;
    m_databaseLabels[2]->setWordWrap(true);
    m_databaseLabels[2]->setMinimumWidth(kHintWidth);
    m_databaseLabels[2]->setMinimumHeight(m_databaseLabels[2]->heightForWidth(kHintWidth));
    grid->addWidget(m_database, 0, 0, 1, 2);
    grid->addWidget(m_databaseLabels[0], 1, 0);
    grid->addWidget(m_period, 1, 1);
    grid->addWidget(m_databaseLabels[1], 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(m_databaseLabels[2], 3, 0, 1, 2);
    return group;
}

QWidget* CSettingsDlg::buildSystemGroup() {
    auto* group = new QGroupBox(S(Str::SystemGroup), this);
    group->setObjectName(QStringLiteral("systemGroup"));
    auto* grid = new QGridLayout(group);
    m_language = new QComboBox(this);
    m_language->setObjectName(QStringLiteral("languageList"));
    m_language->addItems({S(Str::LanguageRussian), S(Str::LanguageEnglish)});
    // Not built with list(), whose markModified would run even when the same entry is picked
    // again; languageChosen marks the window after a real change.
    connect(m_language, &QComboBox::activated, this, &CSettingsDlg::languageChosen);
    m_autorun = checkBox("autorun", Str::AutostartCheck);
    m_autoconnect = checkBox("autoconnect", Str::AutoConnectCheck);
    m_multicopy = checkBox("multicopy", Str::AllowSecondCopyCheck);
    m_fullscreen = checkBox("fullscreen", Str::StartMaximizedCheck);
    grid->addWidget(label(Str::LanguageLabel), 0, 0);
    grid->addWidget(m_language, 0, 1);
    int row = 1;
    for (QCheckBox* box : {m_autorun, m_autoconnect, m_multicopy, m_fullscreen})
        grid->addWidget(box, row++, 0, 1, 2);
    return group;
}

// The TCP entry goes in last, so it has index 0 just when no serial port was found. applyLinkKind
// recognises the link kind by this text.
void CSettingsDlg::fillPortList(const QStringList& ports) {
    m_port->clear();
    m_port->addItems(ports);
    m_port->addItem(QLatin1String(kTcpLinkName));
}

// Setting the controls from code emits no user-edit signals, so the enabled states that depend on
// them are applied by explicit calls. The modified flag is cleared at the end, so that an
// untouched window closes without a question.
void CSettingsDlg::showStoredSettings() {
    const CSettings& s = m_settings;
    m_address->setText(ipv4FieldText(s.tcp_adr()));
    m_tcpPort->setValue(s.tcp_port);
    QStringList entries;
    for (int i = 0; i < m_port->count(); ++i)
        entries << m_port->itemText(i);
    // A stored port that matches no entry, such as an adapter now unplugged, selects entry 0. A
    // later save writes the text of whichever entry is selected.
    m_port->setCurrentIndex(portEntryFor(entries, s.com_name()));
    selectIndex(m_speed, s.com_speed);
    selectIndex(m_parity, s.com_parity);
    selectIndex(m_stopBits, s.com_stop);
    selectIndex(m_dataBits, s.com_bits);
    m_unitAddress->setValue(s.modbus_adr);
    selectIndex(m_mode, s.modbus_mode);
    m_timeout->setValue(s.modbus_timeout);
    selectIndex(m_repetitions, s.modbus_responce);
    m_lostConnection->setValue(s.modbus_lost_connect);
    const std::uint32_t colours[kSwatches] = {s.gdi_color_text, s.gdi_color_bk, s.gdi_color_text_value,
                                              s.gdi_color_bk_value};
    // Loaded colours are passed as not changed, so they do not bring up the restart notice on a
    // save.
    for (int i = 0; i < kSwatches; ++i)
        m_swatches[std::size_t(i)]->setColor(colours[i], false);
    m_database->setChecked(s.db_bEnable != 0);
    applyDatabaseEnable();
    m_period->setValue(s.db_dwTime);
    m_folder->setText(s.db_new_path());
    selectIndex(m_language, s.win_language);
    // Read back from the list, not from the settings: a stored index outside the list is -1 by
    // now, so the first pick counts as a change.
    m_shownLanguage = m_language->currentIndex();
    m_autorun->setChecked(s.win_autorun != 0);
    m_autoconnect->setChecked(s.win_autoconn != 0);
    m_multicopy->setChecked(s.win_multicopy != 0);
    m_fullscreen->setChecked(s.win_fullscreen != 0);
    applyLinkKind();
    m_modified = false;
}

// With the TCP entry selected, the address and TCP port are enabled and speed, parity, stop bits,
// data bits and RTU/ASCII mode are greyed; a serial port reverses this. Unit address, timeout,
// repetitions and lost connection are left alone. Greyed controls keep their values, and onSave
// still stores them.
void CSettingsDlg::applyLinkKind() {
    const bool tcp = m_port->currentText() == QLatin1String(kTcpLinkName);
    for (QWidget* w : {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_tcpPort),
                       static_cast<QWidget*>(m_addressLabel), static_cast<QWidget*>(m_tcpPortLabel)})
        w->setEnabled(tcp);
    for (QWidget* w : {m_speed, m_parity, m_stopBits, m_dataBits, m_mode})
        w->setEnabled(!tcp);
    for (QLabel* l : m_serialLabels)
        l->setEnabled(!tcp);
}

// Has to be called after a setChecked() on the box, which does not emit clicked. Period and folder
// keep their contents while greyed.
void CSettingsDlg::applyDatabaseEnable() {
    const bool on = m_database->isChecked();
    for (QLabel* l : m_databaseLabels)
        l->setEnabled(on);
    m_period->setEnabled(on);
    m_folder->setEnabled(on);
}

void CSettingsDlg::languageChosen(int index) {
    // activated also arrives when the entry already shown is picked again; that is no change and
    // needs no restart notice.
    if (index == m_shownLanguage)
        return;
    m_shownLanguage = index;
    markModified();
    vxMessage(this, S(Str::RestartNeeded), S(Str::SettingsCaption), {.icon = VxIcon::Warning});
}

void CSettingsDlg::pickColour(int index) {
    // A cancelled chooser returns false and leaves the modified flag as it was.
    if (m_swatches[std::size_t(index)]->pick())
        markModified();
}

// Returns true when the save must stop. The first field without a number in range is reported with
// its own limits, such as 0 and 255 for the unit address; later fields wait for the next attempt.
bool CSettingsDlg::refuseEmptyNumber() {
    // An emptied field holds no number: saving would silently keep its old value.
    for (CNumberEdit* field : {m_unitAddress, m_timeout, m_lostConnection, m_tcpPort, m_period}) {
        if (field->hasAcceptableInput())
            continue;
        vxMessage(this, formatS(Str::RangeMessageWhole, field->minimum(), field->maximum()),
                  S(Str::SettingsCaption), {.icon = VxIcon::Warning});
        field->setFocus();
        return true;
    }
    return false;
}

void CSettingsDlg::onSave() {
    // Comes before the first write, so a refused save leaves the settings untouched.
    if (refuseEmptyNumber())
        return;
    CSettings& s = m_settings;
    // The text goes through a number and back, so a complete dotted address is stored even if the
    // field was left unfinished.
    s.set_tcp_adr(ipv4Text(m_address->address()));
    s.tcp_port = m_tcpPort->value();
    s.set_com_name(m_port->currentText());
    // Lists go through storeIndex, which may leave a setting as it was; the plain assignments
    // further down write without such a check.
    storeIndex(s.com_speed, m_speed);
    storeIndex(s.com_parity, m_parity);
    storeIndex(s.com_stop, m_stopBits);
    storeIndex(s.com_bits, m_dataBits);
    storeIndex(s.modbus_mode, m_mode);
    storeIndex(s.modbus_responce, m_repetitions);
    storeIndex(s.win_language, m_language);
    s.modbus_adr = m_unitAddress->value();
    s.modbus_timeout = m_timeout->value();
    s.modbus_lost_connect = m_lostConnection->value();
    s.db_dwTime = m_period->value();
    s.gdi_color_text = m_swatches[0]->color();
    s.gdi_color_bk = m_swatches[1]->color();
    s.gdi_color_text_value = m_swatches[2]->color();
    s.gdi_color_bk_value = m_swatches[3]->color();
    s.db_bEnable = m_database->isChecked() ? 1 : 0;
    s.set_db_new_path(m_folder->text());
    s.win_autorun = m_autorun->isChecked() ? 1 : 0;
    s.win_autoconn = m_autoconnect->isChecked() ? 1 : 0;
    s.win_multicopy = m_multicopy->isChecked() ? 1 : 0;
    s.win_fullscreen = m_fullscreen->isChecked() ? 1 : 0;
    s.setChanged(true);
    s.save();

    vxMessage(this, S(Str::SettingsSaved), S(Str::SettingsCaption), {.icon = VxIcon::Information});
    // Reset marks the swatches as changed too, so a save after it brings the restart notice even
    // if the colours are the same as before.
    const bool colourPicked =
        std::any_of(m_swatches.begin(), m_swatches.end(), [](const CRectColor* c) { return c->changed(); });
    if (colourPicked)
        vxMessage(this, S(Str::RestartNeeded), S(Str::SettingsCaption), {.icon = VxIcon::Warning});
    // The window stays open after a save; with the flag cleared, Exit asks nothing until the next
    // edit.
    m_modified = false;
}

// Puts the defaults into the controls only; the settings object keeps its values until the user
// saves.
void CSettingsDlg::onReset() {
    if (vxMessage(this, S(Str::ResetSettingsQuestion), S(Str::SettingsCaption),
                  {.icon = VxIcon::Question, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::No}) !=
        VxAnswer::Yes)
        return;
    m_address->setText(QStringLiteral("127.0.0.1"));
    m_tcpPort->setValue(502);
    // The first entry is the first serial port found, or the TCP link if there was none.
    m_port->setCurrentIndex(0);
    // These are list indexes, not values: speed 0 is 9600, parity 0 is none, stop bits 2 is "2"
    // and data bits 3 is "8". Further down, mode 0 is RTU and repetitions 3 is three.
    m_speed->setCurrentIndex(0);
    m_parity->setCurrentIndex(0);
    m_stopBits->setCurrentIndex(2);
    m_dataBits->setCurrentIndex(3);
    m_unitAddress->setValue(1);
    m_mode->setCurrentIndex(0);
    m_timeout->setValue(100);
    m_repetitions->setCurrentIndex(3);
    m_lostConnection->setValue(5);
    for (int i = 0; i < kSwatches; ++i)
        m_swatches[std::size_t(i)]->setColor(kDefaultColours[i], true);
    m_database->setChecked(false);
    applyDatabaseEnable();
    // Has to follow the port selection above, because setCurrentIndex() does not emit activated
    // and the greyed fields would otherwise still match the previous link.
    applyLinkKind();
    m_period->setValue(1);
    m_folder->clear();
    // The language goes back to what CLanguage::get() returns, used as a list index, and not to a
    // fixed entry.
    m_language->setCurrentIndex(int(CLanguage::get()));
    m_shownLanguage = m_language->currentIndex();
    m_autorun->setChecked(false);
    m_autoconnect->setChecked(false);
    m_multicopy->setChecked(false);
    m_fullscreen->setChecked(true);
    // The setters above emit no edit signals, so the flag is set directly; without it, Exit would
    // drop the defaults without asking.
    m_modified = true;
}

// True means the window may close. The message appears just when there are unsaved edits, and any
// answer other than Ok keeps the window open.
bool CSettingsDlg::confirmExit() {
    return !m_modified || vxMessage(this, S(Str::UnsavedSettingsExitQuestion), S(Str::SettingsCaption),
                                    {.icon = VxIcon::Warning,
                                     .buttons = VxButtons::OkCancel,
                                     .defaultAnswer = VxAnswer::Cancel}) == VxAnswer::Ok;
}

bool CSettingsDlg::onExit() {
    if (!confirmExit())
        return false;
    // Set before accept(), so that a close event arriving while the dialog ends finds the question
    // already answered.
    m_exitConfirmed = true;
    accept();
    return true;
}

void CSettingsDlg::closeEvent(QCloseEvent* event) {
    if (m_exitConfirmed || confirmExit()) {
        m_exitConfirmed = true;
        QDialog::closeEvent(event);
    } else {
        // Ignoring the event keeps the window open with its edits.
        event->ignore();
    }
}

void CSettingsDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do nothing; only Exit and the close box leave the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog itself would turn Esc into reject(), which ends the dialog without passing
        // confirmExit(), and Enter into a click on a default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// exec() returns once the window is left, so the dialog can live on the stack and its reference to
// the settings stays valid throughout.
void showSettingsDialog(QWidget* owner, CSettings& settings) {
    CSettingsDlg dialog(settings, owner);
    dialog.exec();
}
