/*
 * Lets the user edit the chart's look in widgets and copies the result to the shared CSettings
 * object only on Save. The constructor builds the rows and calls load(), which fills them through
 * showValues(); onDefault() uses the same path with a fresh CSettings as its source. User edits
 * raise m_changed, Save and load() lower it, and onExit() asks before leaving while it is up.
 * Colours are handled by index: the tables below, the rows and m_colours share one order.
 */
#include "chart/ui/settings_graph_dlg.h"

#include "chart/ui/color_button.h"
#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "widgets/vxmsg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Settings of the colour buttons, in the order of CSettingsGraphDlg::colourButton().
constexpr std::array<std::atomic<std::uint32_t> CSettings::*, CSettingsGraphDlg::kColourCount>
    kColourSettings = {
        &CSettings::db_grp_color_bk,     &CSettings::db_grp_color_text, &CSettings::db_grp_color_line,
        &CSettings::db_grp_color_cursor, &CSettings::db_grp_color_1,    &CSettings::db_grp_color_2,
        &CSettings::db_grp_color_3,      &CSettings::db_grp_color_4,    &CSettings::db_grp_color_5};
// Entry i captions the button that edits kColourSettings[i]. Moving an entry in one table alone
// would put a caption beside another setting's colour.
constexpr Str::Id kColourLabels[CSettingsGraphDlg::kColourCount] = {
    Str::ChartBackgroundColourLabel, Str::ChartTextColourLabel,    Str::ChartLineColourLabel,
    Str::ChartCursorColourLabel,     Str::ChartSeries1ColourLabel, Str::ChartSeries2ColourLabel,
    Str::ChartSeries3ColourLabel,    Str::ChartSeries4ColourLabel, Str::ChartSeries5ColourLabel};
// Object names by which a button can be found from outside, for example with findChild(); same
// index again.
const char* const kColourNames[CSettingsGraphDlg::kColourCount] = {
    "backgroundColour", "textColour",    "lineColour",    "cursorColour", "series1Colour",
    "series2Colour",    "series3Colour", "series4Colour", "series5Colour"};
// Limits both the validator and the clamp in showValues(). The field's maximum length of 2 fits
// this number and has to grow with it if it gets a third digit.
constexpr int kMaxLineWidth = 99;

} // namespace

// The window keeps a reference to the settings, so they must outlive it. The widgets are children
// of the window and are deleted with it.
CSettingsGraphDlg::CSettingsGraphDlg(CSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_width(new QLineEdit(this)),
      m_gridX(new QCheckBox(S(Str::ChartGridXCheck), this)),
      m_gridY(new QCheckBox(S(Str::ChartGridYCheck), this)),
      m_markers(new QCheckBox(S(Str::ChartPointsCheck), this)) {
    setObjectName(QStringLiteral("chartSettingsWindow"));
    setWindowTitle(S(Str::ChartSettingsCaption));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The window itself wears the general gdi colours, not the chart colours being edited, so
    // picking a chart colour does not repaint the dialog.
    pal.setColor(QPalette::Window, toQColor(settings.gdi_color_bk));
    pal.setColor(QPalette::WindowText, toQColor(settings.gdi_color_text));
    setPalette(pal);

    auto* grid = new QGridLayout;
    for (int i = 0; i < kColourCount; ++i) {
        auto* button = new CColorButton(this);
        button->setObjectName(QLatin1String(kColourNames[i]));
        connect(button, &CColorButton::colorChosen, this, &CSettingsGraphDlg::markChanged);
        m_colours[std::size_t(i)] = button;
        grid->addWidget(new QLabel(S(kColourLabels[i]), this), i, 0);
        grid->addWidget(button, i, 1);
    }
    m_width->setObjectName(QStringLiteral("lineWidth"));
    m_width->setAlignment(Qt::AlignCenter);
    // Zero is let through here because widthEdited() turns it into 1 while the user types.
    m_width->setValidator(new QIntValidator(0, kMaxLineWidth, m_width));
    m_width->setMaxLength(2);
    grid->addWidget(new QLabel(S(Str::ChartLineWidthLabel), this), kColourCount, 0);
    grid->addWidget(m_width, kColourCount, 1);

    m_gridX->setObjectName(QStringLiteral("gridX"));
    m_gridY->setObjectName(QStringLiteral("gridY"));
    m_markers->setObjectName(QStringLiteral("markers"));

    auto* buttons = new QHBoxLayout;
    // The table is needed only while the buttons are being connected; connect() copies the member
    // pointer, so the array may go out of scope afterwards.
    const struct {
        Str::Id text;
        const char* name;
        void (CSettingsGraphDlg::*slot)();
    } actions[] = {{Str::ChartDefaultsButton, "defaultButton", &CSettingsGraphDlg::onDefault},
                   {Str::ChartSaveButton, "saveButton", &CSettingsGraphDlg::onSave},
                   {Str::ChartExitButton, "exitButton", &CSettingsGraphDlg::onExit}};
    for (const auto& a : actions) {
        auto* b = new QPushButton(S(a.text), this);
        b->setObjectName(QLatin1String(a.name));
        b->setAutoDefault(false); // Enter does nothing in this window
        connect(b, &QPushButton::clicked, this, a.slot);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_gridX);
    layout->addWidget(m_gridY);
    layout->addWidget(m_markers);
    layout->addLayout(buttons);

    // The widgets are filled before the remaining edits are connected. Even later, textEdited and
    // clicked report only user actions, so setText() and setChecked() in showValues() do not raise
    // m_changed.
    load();
    connect(m_width, &QLineEdit::textEdited, this, &CSettingsGraphDlg::widthEdited);
    for (QCheckBox* box : {m_gridX, m_gridY, m_markers})
        connect(box, &QCheckBox::clicked, this, &CSettingsGraphDlg::markChanged);
}

void CSettingsGraphDlg::load() {
    showValues(m_settings);
    // Cleared after the filling, so whatever the filling set off does not count as an unsaved
    // edit.
    m_changed = false;
}

// Reads the source without altering it: m_settings on opening, a temporary object for the
// defaults.
void CSettingsGraphDlg::showValues(const CSettings& source) {
    for (int i = 0; i < kColourCount; ++i)
        m_colours[std::size_t(i)]->setColor((source.*kColourSettings[std::size_t(i)]).load());
    // A stored width outside the range is shown corrected: 0 becomes 1 and 250 becomes 99. The
    // setting itself keeps its value until Save.
    m_lineWidth = std::clamp(source.db_grp_height.load(), 1, kMaxLineWidth);
    m_width->setText(QString::number(m_lineWidth));
    m_gridX->setChecked(source.db_grp_enablex != 0);
    m_gridY->setChecked(source.db_grp_enabley != 0);
    m_markers->setChecked(source.db_grp_enablep != 0);
}

// Keeps m_lineWidth at 1 or more whatever the field shows. Clearing a field that held 12 leaves 12
// in m_lineWidth, and Save would store that.
void CSettingsGraphDlg::widthEdited(const QString& text) {
    m_changed = true;
    if (text.isEmpty())
        return; // being retyped; the last number stays
    m_lineWidth = text.toInt();
    if (m_lineWidth == 0) {
        m_lineWidth = 1;
        // setText() does not emit textEdited, so this does not call the method again.
        m_width->setText(QStringLiteral("1"));
    }
}

// Changes only the widgets; the stored settings stay as they are until Save. The window counts as
// changed even if the defaults equal what was shown before.
void CSettingsGraphDlg::onDefault() {
    const CSettings defaults; // the chart's default look is that of fresh settings
    showValues(defaults);
    m_changed = true;
}

void CSettingsGraphDlg::onSave() {
    for (int i = 0; i < kColourCount; ++i)
        (m_settings.*kColourSettings[std::size_t(i)]).store(m_colours[std::size_t(i)]->color());
    // Takes the last accepted number rather than the field's text, which may be empty at this
    // moment.
    m_settings.db_grp_height = m_lineWidth;
    m_settings.db_grp_enablex = m_gridX->isChecked() ? 1 : 0;
    m_settings.db_grp_enabley = m_gridY->isChecked() ? 1 : 0;
    m_settings.db_grp_enablep = m_markers->isChecked() ? 1 : 0;
    // The new values are all in the settings object before it is marked as changed and saved.
    m_settings.setChanged(true);
    m_settings.save();
    m_changed = false;
    vxMessage(this, S(Str::SettingsSaved), S(Str::DatabaseViewerCaption), {.icon = VxIcon::Information});
}

void CSettingsGraphDlg::onExit() {
    // Without edits the question is skipped. With them, any answer other than Yes keeps the window
    // open with the edits intact.
    if (m_changed &&
        vxMessage(this, S(Str::UnsavedSettingsExitQuestion), S(Str::DatabaseViewerCaption),
                  {.icon = VxIcon::Warning, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::No}) !=
            VxAnswer::Yes)
        return;
    accept();
}

void CSettingsGraphDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do nothing; only the buttons and the close box leave the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // QDialog would turn Esc into reject() and Enter into a click on a default button, so
        // these keys must not reach the base class.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
