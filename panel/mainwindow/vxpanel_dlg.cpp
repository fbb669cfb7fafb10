/*
 * Builds the main window and keeps it in step with the connected device. The constructor creates
 * the session, the alarm value reader and the widgets; initialise() must follow, as it checks the
 * I/O library, fills the charts and starts the one-second tick. When the session connects, its
 * startDisplay hook starts a 10 ms refresh, which copies the shared snapshot into a
 * DashboardInput, lets computeDashboard turn that into a view and hands the view to apply() for
 * the widgets. Closing runs through requestClose(), which ends the session before the window goes.
 */
#include "mainwindow/vxpanel_dlg.h"

#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "mainwindow/alarm_list.h"
#include "mainwindow/alarm_value_reader.h"
#include "mainwindow/double_click_action.h"
#include "mainwindow/graph.h"
#include "mainwindow/link_dlg.h"
#include "mainwindow/port_diagnosis.h"
#include "vxio.h"
#include "widgets/gui_thread_calls.h"
#include "widgets/iconbutton.h"
#include "widgets/interface_colours.h"
#include "widgets/link_label.h"
#include "widgets/off_gui_thread.h"
#include "widgets/pictures.h"
#include "widgets/progresswnd.h"
#include "widgets/tenth_step_scroll.h"
#include "widgets/vxmsg.h"
#include "widgets/widest_text_button.h"
#include "widgets/xlabel.h"
#include "widgets/xled.h"
#include "widgets/xmultiled.h"
#include "widgets/xprogressctrl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kRefreshMs = 10;
// tick() counts the connection time by adding 1 per call and adds one second's worth of energy per
// call, so another interval here would falsify both.
constexpr int kTickMs = 1000;

// Captions of the controls that only name things. A caption longer than its column (the Russian
// names of the sequence quantities) takes a second line rather than being cut.
QLabel* caption(Str::Id id, QWidget* parent = nullptr) {
    auto* l = new QLabel(S(id), parent);
    l->setWordWrap(true);
    return l;
}

// The dashboard's content: never smaller than its design, nor than its controls need; below that the
// window scrolls.
class DashboardContent : public QWidget {
  public:
    QSize minimumSizeHint() const override {
        return CVxPanelDlg::kDesignSize.expandedTo(QWidget::minimumSizeHint());
    }
    // The scroll area would otherwise size a content with wrapped captions to its preferred height,
    // and scroll even at the design size: the content asks only for its minimum.
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return minimumSizeHint().height(); }
};

QGroupBox* group(Str::Id id, const char* name) {
    // The box has no parent yet; the layout it is added to gives it one. The object name is what
    // findChild() and the tests look it up by.
    auto* g = new QGroupBox(S(id));
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

// The refresh runs about a hundred times a second, so a label that already shows the right thing
// is left alone. hideUnit is compared as well, because the unit can come or go while the text
// stays the same.
void setLabel(CXLabel* label, const LabelView& view) {
    if (label->text() != view.text || label->hideUnit() != view.hideUnit)
        label->setText(view.text, view.hideUnit);
}

void setBar(CXProgressCtrl* bar, const BarView& view) {
    bar->setRange(view.minimum, view.maximum);
    // Limits of 0 (nothing read, the link lost, a mark switched off) take the marks off the bar.
    bar->setLimits(view.lower, view.upper);
    bar->setPos(view.pos);
}

} // namespace

CVxPanelDlg::CVxPanelDlg(CSettings& settings, CSnapshot& snapshot, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_snapshot(snapshot) {
    setObjectName(QStringLiteral("CVxPanelDlg"));
    setWindowIcon(vxIcon(VxPic::WindowIcon));
    // The session gets this window as its user interface: progress, questions, error boxes and
    // waiting come back through the ISessionUi methods further down.
    m_session = std::make_unique<CSession>(settings, snapshot, static_cast<ISessionUi&>(*this));
    m_fromWorkers = new CGuiThreadCalls(this);
    m_alarmReader = std::make_unique<CAlarmValueReader>(
        settings, DeviceIo::library(), [this](int key, std::uint32_t value) {
            // The value arrives on the reader's thread, while widgets may be touched on the GUI
            // thread only, so the update is posted there. key and value are captured by copy
            // because the callback has returned by the time the posted call runs.
            m_fromWorkers->post([this, key, value] { m_alarmList->setValue(key, value); });
        });

    QPalette p = palette();
    p.setColor(QPalette::Window, toQColor(settings.gdi_color_bk.load()));
    p.setColor(QPalette::WindowText, toQColor(settings.gdi_color_text.load()));
    applySelectionColours(p, toQColor(settings.gdi_color_bk.load()));
    setPalette(p);
    setAutoFillBackground(true);
    // The dashboard is laid out at a fixed design width: its texts use a face of known, moderate width
    // (metric-compatible faces stand in where it is missing) rather than whatever the desktop prefers.
    QFont dashboardFont(QStringLiteral("Arial"));
    dashboardFont.setPointSize(9);
    setFont(dashboardFont);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new CTenthStepScroll(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the size of the scroll area while there is room, and scroll bars appear
    // once the window is smaller than the content's minimum size.
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(buildContent());
    outer->addWidget(m_scroll);

    m_tickTimer.setInterval(kTickMs);
    connect(&m_tickTimer, &QTimer::timeout, this, &CVxPanelDlg::tick);
    // Set up here but not started: the refresh begins with the session's startDisplay hook, while
    // the one-second tick begins in initialise(). Until a connection, the display changes through
    // single calls of refresh().
    m_refreshTimer.setInterval(kRefreshMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        // The dashboard stands still while a modal window of the program is open.
        if (!QApplication::activeModalWidget())
            refresh();
    });
    installHooks();
    // The service is looked up when the key is pressed, not now, so m_services can be filled in
    // after construction. The check is needed because calling an empty std::function throws.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp();
    });
}

// The order matters. The timers stop first, so that no refresh or tick reaches for the session;
// then the reader finishes its outstanding requests; the session goes last, while the widgets its
// hooks refer to still exist. Those widgets are children and are deleted later, by the QWidget
// destructor.
CVxPanelDlg::~CVxPanelDlg() {
    m_refreshTimer.stop();
    m_tickTimer.stop();
    m_alarmReader->drain();
    m_session.reset();
}

void CVxPanelDlg::showAtDesignSize(bool maximised) {
    const QScreen* screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kDesignSize);
    // Room for the window frame, which the window system adds around the client area.
    const QSize frame(16, 40);
    // boundedTo takes the smaller value for width and height separately. On a screen with 1280 x
    // 720 available, the client area gets at most 1264 x 680, and the scroll area covers whatever
    // no longer fits.
    const QSize client = kDesignSize.boundedTo(available.size() - frame);
    resize(client);
    // Centres the client area on the available part of the screen, then lifts it by a quarter of
    // the frame height, 40 / 4 = 10 pixels, to allow for the title bar.
    move(available.center() - QPoint(client.width() / 2, client.height() / 2) -
         QPoint(0, frame.height() / 4));
    // Placed first even when maximised: restoring comes back to this place and size.
    if (maximised)
        showMaximized();
    else
        show();
}

// To be called once, before the window is shown. On false no timer is running and the charts have
// no lines, so the caller must not go on to use the dashboard.
bool CVxPanelDlg::initialise() {
    if (DLL_GetVersion() != VXIO_VERSION) {
        // The dashboard is not shown yet: a box placed over it would sit in the screen's corner.
        vxMessage(nullptr, S(Str::IoLibraryVersionWrong), S(Str::CaptionError), {.icon = VxIcon::Error});
        return false;
    }
    setWindowTitle(S(Str::MainTitle));
    applyTexts();
    // Needed before the first refresh(): apply() addresses chart lines and thresholds by index,
    // and an index that has not been added yet is refused by the chart.
    setupCharts();
    showLinkState(0);
    // Called once by hand so that the clock and the connection time are filled in at once and not
    // a second later, when the timer first fires.
    tick();
    m_tickTimer.start();
    // Setting up the window is not a change made by the user, so the settings start out as
    // unchanged; onChosenQuantity() marks them changed later.
    m_settings.setChanged(false);
    refresh();
    return true;
}

// ---------------------------------------------------------------------------------------------------
// layout

CXLabel* CVxPanelDlg::valueLabel(const QString& name, int points, Str::Id unitId, const QString& initial) {
    auto* l = new CXLabel(nullptr, initial);
    l->setObjectName(name);
    l->setColors(m_settings.gdi_color_text_value.load(), false, m_settings.gdi_color_bk_value.load());
    l->setFont(points, true);
    l->setAlign(CXLabel::CentreH | CXLabel::CentreV);
    // Str::Empty stands for a quantity without a unit, such as cos phi, and leaves the label's
    // unit unset.
    if (unitId != Str::Empty)
        l->setUnit(S(unitId));
    l->setText(initial);
    l->setMinimumWidth(70);
    return l;
}

QWidget* CVxPanelDlg::buildContent() {
    auto* content = new DashboardContent;
    content->setObjectName(QStringLiteral("dashboard"));
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto* left = new QVBoxLayout;
    left->addWidget(buildPowerGroup());
    left->addWidget(buildTimesGroup());
    left->addWidget(buildRemoteRow());
    left->addWidget(buildConnectionBox());
    left->addStretch(1);

    auto* right = new QGridLayout;
    right->addWidget(buildChartColumn(0), 0, 0);
    right->addWidget(buildChartColumn(1), 0, 1);
    right->addWidget(buildCurrentsGroup(), 1, 0);
    right->addWidget(buildVoltagesGroup(), 1, 1);
    right->setRowStretch(0, 3);
    right->setRowStretch(1, 4);

    grid->addWidget(buildStatusGroup(), 0, 0);
    grid->addWidget(buildAlarmGroup(), 0, 1);
    grid->addLayout(left, 1, 0);
    grid->addLayout(right, 1, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 2, 0, 1, 2);
    grid->addWidget(buildBottomBar(), 3, 0, 1, 2);
    // Stretch factors are proportions, not pixels: 219 to 442 gives the left column about a third
    // of the width, and 102 to 306 gives the upper row a quarter of the stretched height. The line
    // and the bottom bar have no stretch and keep their natural height.
    grid->setColumnStretch(0, 219);
    grid->setColumnStretch(1, 442);
    grid->setRowStretch(0, 102);
    grid->setRowStretch(1, 306);
    // The design packs its groups closely: the style's roomy default spacing would not fit its height.
    for (QGroupBox* box : content->findChildren<QGroupBox*>())
        box->layout()->setContentsMargins(6, 4, 6, 4);
    // Has to run after the groups have been added, because findChildren sees only what already
    // hangs below content. The search is recursive, so nested layouts get a spacing of 3 in place
    // of what their builder set; the outer grid alone keeps its own 8 and 4.
    for (QLayout* inner : content->findChildren<QLayout*>())
        if (inner != grid)
            inner->setSpacing(3);
    return content;
}

QWidget* CVxPanelDlg::buildStatusGroup() {
    auto* box = group(Str::StatusHeading, "statusGroup");
    auto* g = new QGridLayout(box);
    const auto lamp = [this](const char* name, Str::Id textId, std::uint32_t off, std::uint32_t on,
                             int points) {
        auto* led = new CXLed(nullptr, S(textId));
        led->setObjectName(QString::fromLatin1(name));
        led->setColors(off, on);
        led->setTextColors(0xB4B4B4, 0x00FFFF);
        led->setFont(points, true);
        led->setMinimumHeight(26);
        return led;
    };
    m_faultLed = lamp("faultLed", Str::FaultLamp, 0x2A286A, 0x2A28FF, 15);
    m_arLed = lamp("arPermissionLed", Str::ReclosingAllowedLamp, 0x826400, 0xFFB400, 10);
    m_mmspLed = lamp("mmspLed", Str::MultizoneLamp, 0x006400, 0x00C800, 12);
    m_loadRelayLed = lamp("loadRelayLed", Str::LoadRelayLamp, 0x006400, 0x00C800, 10);
    m_functionalLed = new CXMultiLed;
    m_functionalLed->setObjectName(QStringLiteral("functionalRelayLed"));
    m_functionalLed->setColors(0x006400, 0x00C800, m_settings.gdi_color_bk.load());
    m_functionalLed->setTextColors(0xB4B4B4, 0x00FFFF);
    m_functionalLed->setFont(10, true);
    // The lamp picks its text from the mode number that apply() passes to set(), so the order of
    // this list is part of its meaning and a new text cannot simply be put in between.
    m_functionalLed->setTexts({S(Str::ExtraRelayLamp), S(Str::SignalRelayMode), S(Str::TimeRelayMode),
                               S(Str::ExtraLoadRelayMode), S(Str::ReactivePowerRelayMode),
                               S(Str::ActivePowerRelayMode)});
    m_functionalLed->setMinimumHeight(26);

    g->addWidget(m_loadRelayLed, 0, 0);
    g->addWidget(m_functionalLed, 0, 1);
    g->addWidget(m_mmspLed, 1, 0);
    g->addWidget(m_faultLed, 1, 1, 2, 1);
    g->addWidget(m_arLed, 2, 0);
    // Reached with Tab and followed with Enter or Space as well as with the mouse.
    m_resetLink = new CLinkLabel;
    m_resetLink->setObjectName(QStringLiteral("resetFaultsLink"));
    m_resetLink->setText(linkedS(Str::AlarmResetLink, QStringLiteral("#reset")));
    m_resetLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The link's row is kept while it is hidden, so that the lamps stand still when it comes and goes.
    QSizePolicy keepRow = m_resetLink->sizePolicy();
    keepRow.setRetainSizeWhenHidden(true);
    m_resetLink->setSizePolicy(keepRow);
    m_resetLink->setVisible(false);
    // The session asks for confirmation itself, through confirm(), before it sends anything, so
    // the link needs no question of its own.
    connect(m_resetLink, &QLabel::linkActivated, this, [this] { m_session->resetAlarms(); });
    g->addWidget(m_resetLink, 3, 0, 1, 2);
    return box;
}

QWidget* CVxPanelDlg::buildAlarmGroup() {
    auto* box = group(Str::AlarmListHeading, "alarmGroup");
    auto* l = new QVBoxLayout(box);
    m_alarmList = new CListErrorCtrl;
    m_alarmList->setObjectName(QStringLiteral("alarmList"));
    m_alarmList->setColours(m_settings.gdi_color_bk.load(), m_settings.gdi_color_text.load());
    // The list asks for the value behind an alarm and does not wait for it. The reader fetches it
    // on another thread, and the answer comes back through m_fromWorkers to setValue() with the
    // same key, which ties it to its row.
    m_alarmList->setValueRequest([this](int key, int reg, int count, bool times10) {
        m_alarmReader->request(key, reg, count, times10);
    });
    l->addWidget(m_alarmList);
    return box;
}

QWidget* CVxPanelDlg::buildPowerGroup() {
    auto* box = group(Str::PowerHeading, "powerGroup");
    auto* g = new QGridLayout(box);
    const Str::Id captions[3] = {Str::ApparentPowerLabel, Str::ActivePowerLabel, Str::ReactivePowerLabel};
    const char* bars[3] = {"fullPowerBar", "activePowerBar", "reactivePowerBar"};
    const char* labels[3] = {"fullPower", "activePower", "reactivePower"};
    const Str::Id units[3] = {Str::UnitKva, Str::UnitKw, Str::UnitKvar};
    // Two grid rows per quantity: the caption on row k * 2 and the bar with its value on the row
    // below. For k = 2 these are rows 4 and 5, so the selectable quantities start at row 6 and the
    // cos phi values at row 9.
    for (int k = 0; k < 3; ++k) {
        m_powerBars[k] = new CXProgressCtrl;
        m_powerBars[k]->setObjectName(QString::fromLatin1(bars[k]));
        m_powerLabels[k] = valueLabel(QString::fromLatin1(labels[k]), 13, units[k], QStringLiteral("0.0"));
        g->addWidget(caption(captions[k]), k * 2, 0, 1, 2);
        g->addWidget(m_powerBars[k], k * 2 + 1, 0);
        g->addWidget(m_powerLabels[k], k * 2 + 1, 1);
    }
    const int settingsSel[3] = {m_settings.win_sel1list.load(), m_settings.win_sel2list.load(),
                                m_settings.win_sel3list.load()};
    for (int k = 0; k < 3; ++k) {
        auto* list = new QComboBox;
        list->setObjectName(QStringLiteral("quantityList%1").arg(k + 1));
        // The 15 entries have the indexes 0 to 14. The range check on the stored choice below uses
        // the same bounds, so the two must be changed together.
        for (int i = 0; i < 15; ++i)
            list->addItem(S(chosenQuantityText(i)));
        // A stored choice past the last entry falls back to each list's own default row.
        const int sel = settingsSel[k] >= 0 && settingsSel[k] <= 14 ? settingsSel[k] : k;
        // Selected before the signal is connected. Otherwise restoring the choice would run
        // onChosenQuantity(), which marks the settings as changed and writes to a value label that
        // does not exist yet.
        list->setCurrentIndex(sel);
        m_chosenLists[k] = list;
        m_chosenLabels[k] = valueLabel(QStringLiteral("quantity%1").arg(k + 1), 10, chosenQuantityUnit(sel),
                                       QStringLiteral("0.0"));
        connect(list, &QComboBox::currentIndexChanged, this,
                [this, k](int index) { onChosenQuantity(k, index); });
        g->addWidget(list, 6 + k, 0);
        g->addWidget(m_chosenLabels[k], 6 + k, 1);
    }
    for (int k = 0; k < 3; ++k) {
        m_cosLabels[k] = valueLabel(QStringLiteral("cosPhi%1").arg(QChar('A' + k)), 10, Str::Empty,
                                    QStringLiteral("0.00"));
        // Adding k to the first id works only while the texts for A, B and C have consecutive ids.
        // The phase, line voltage and mean/maximum captions below rely on the same rule.
        g->addWidget(caption(Str::CosPhiALabel + k), 9 + k, 0);
        g->addWidget(m_cosLabels[k], 9 + k, 1);
    }
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);
    return box;
}

QWidget* CVxPanelDlg::buildTimesGroup() {
    auto* box = group(Str::TimesHeading, "timesGroup");
    auto* g = new QGridLayout(box);
    m_arBar = new CXProgressCtrl;
    m_arBar->setObjectName(QStringLiteral("autoRecloseBar"));
    // The order is that of timeLabels in the view: apply() fills these labels by index, so moving
    // a name here would put a time under the wrong caption.
    const char* names[3] = {"autoRecloseTime", "timeBeforeTrip", "waitingTime"};
    for (int k = 0; k < 3; ++k)
        m_timeLabels[k] = valueLabel(QString::fromLatin1(names[k]), 10, Str::UnitSecond, QStringLiteral("0"));
    auto* ar = new QHBoxLayout;
    ar->addWidget(caption(Str::ReclosingTimeLabel));
    ar->addWidget(m_arBar, 1);
    g->addLayout(ar, 0, 0);
    g->addWidget(m_timeLabels[0], 0, 1);
    g->addWidget(caption(Str::OverloadTripTimeLabel), 1, 0);
    g->addWidget(m_timeLabels[1], 1, 1);
    g->addWidget(caption(Str::OverloadWaitTimeLabel), 2, 0);
    g->addWidget(m_timeLabels[2], 2, 1);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 2);
    return box;
}

QWidget* CVxPanelDlg::buildRemoteRow() {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("remoteControlRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    h->addWidget(caption(Str::RemoteControlLabel));
    const auto button = [this](const char* name, const QString& picture, Str::Id tip) {
        auto* b = new CIconButton;
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(vxIcon(picture), QSize(84, 20));
        b->setBackgroundColor(m_settings.gdi_color_bk.load());
        b->setToolTipText(S(tip), true);
        // Both relay buttons start disabled. apply() enables them during a session, when the
        // device permits remote control and according to the state of its relay.
        b->setEnabled(false);
        return b;
    };
    m_onButton = button("relayOnButton", VxPic::RelayOn, Str::RelayOnTip);
    m_offButton = button("relayOffButton", VxPic::RelayOff, Str::RelayOffTip);
    connect(m_onButton, &QPushButton::clicked, this, [this] { m_session->relayOn(); });
    connect(m_offButton, &QPushButton::clicked, this, [this] { m_session->relayOff(); });
    m_remoteSwitchIcon = new QLabel;
    m_remoteSwitchIcon->setObjectName(QStringLiteral("remoteSwitchIcon"));
    m_remoteSwitchIcon->setPixmap(vxPixmap(VxPic::RemoteSwitch, QSize(20, 20), devicePixelRatioF()));
    m_remoteSwitchIcon->setToolTip(S(Str::RemoteSwitchTripLamp));
    m_remoteSwitchIcon->setVisible(false);
    h->addWidget(m_onButton);
    h->addWidget(m_offButton);
    h->addWidget(m_remoteSwitchIcon);
    h->addStretch(1);
    return row;
}

QWidget* CVxPanelDlg::buildConnectionBox() {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("connectionBox"));
    box->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(box);
    m_linkIcon = new QLabel;
    m_linkIcon->setObjectName(QStringLiteral("linkStateIcon"));
    m_linkIcon->setToolTip(S(Str::LinkLampTip));
    // Why the lamp is orange: the link statistics, from the lamp and from the connection box's menu.
    const auto openLinkStats = [this] { CLinkDlg::showFor(this, m_session->linkStats(), m_settings); };
    // The lamp and the menu entry share one function. showFor() brings an open window to the front
    // instead of making a second one, so it does not matter which way is used or how often.
    onDoubleClick(m_linkIcon, openLinkStats);
    auto* linkStatsAction = new QAction(S(Str::LinkStatsMenu), box);
    linkStatsAction->setObjectName(QStringLiteral("linkStatsAction"));
    connect(linkStatsAction, &QAction::triggered, this, openLinkStats);
    // With Qt::ActionsContextMenu, Qt builds the right-click menu from the widget's own action
    // list, so adding the action to the box is what makes it appear there.
    box->addAction(linkStatsAction);
    box->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_connectionTime = new QLabel(QStringLiteral("000:00:00"));
    m_connectionTime->setObjectName(QStringLiteral("connectionTime"));
    // One width for both texts: its edge stays put on every connect and disconnect.
    m_connectButton = new CWidestTextButton({S(Str::Connect), S(Str::Disconnect)});
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_connectButton->setToolTip(S(Str::ConnectTip));
    m_connectButton->setMinimumHeight(30);
    // The same click connects or disconnects, depending on the session's state. The text of the
    // button is not changed here but in onConnected() and onDisconnected(), so it follows what
    // really happened and not what was asked for.
    connect(m_connectButton, &QPushButton::clicked, this, [this] { m_session->toggle(); });
    h->addWidget(m_linkIcon);
    h->addWidget(caption(Str::ConnectedTimeLabel));
    h->addWidget(m_connectionTime);
    h->addStretch(1);
    h->addWidget(m_connectButton);
    return box;
}

// which is 0 for the total power chart and 1 for the phase chart. It selects the title, the object
// names and the member that keeps the chart, so both columns come out of the same code.
QWidget* CVxPanelDlg::buildChartColumn(int which) {
    auto* column = new QWidget;
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto* title =
        new CXLabel(nullptr, S(which == 0 ? Str::TotalActivePowerHeading : Str::PhaseActivePowerHeading));
    title->setObjectName(which == 0 ? QStringLiteral("totalPowerTitle") : QStringLiteral("phasePowerTitle"));
    title->setColors(m_settings.gdi_color_text.load(), false, m_settings.gdi_color_bk.load());
    title->setFont(10, true);
    title->setMinimumHeight(18);
    m_chartTitles[which] = title;
    auto* chart = new CGraph;
    chart->setObjectName(which == 0 ? QStringLiteral("totalPowerChart") : QStringLiteral("phasePowerChart"));
    chart->setMinimumSize(220, 150);
    (which == 0 ? m_totalChart : m_phaseChart) = chart;
    v->addWidget(title);
    v->addWidget(chart, 1);
    return column;
}

QWidget* CVxPanelDlg::buildCurrentsGroup() {
    auto* box = group(Str::CurrentsHeading, "currentsGroup");
    auto* v = new QVBoxLayout(box);
    auto* phases = group(Str::PhaseCurrentsTitle, "phaseCurrentsGroup");
    auto* pg = new QGridLayout(phases);
    const char* names[3] = {"currentA", "currentB", "currentC"};
    for (int k = 0; k < 3; ++k) {
        m_currentBars[k] = new CXProgressCtrl;
        m_currentBars[k]->setObjectName(QStringLiteral("currentBar%1").arg(QChar('A' + k)));
        m_currentLabels[k] =
            valueLabel(QString::fromLatin1(names[k]), 12, Str::UnitAmpere, QStringLiteral("0.0"));
        pg->addWidget(caption(Str::PhaseALabel + k), k, 0);
        pg->addWidget(m_currentBars[k], k, 1);
        pg->addWidget(m_currentLabels[k], k, 2);
    }
    pg->setColumnStretch(1, 1);
    v->addWidget(phases);

    auto* g = new QGridLayout;
    for (int c = 0; c < 2; ++c) {
        auto* head = new CXLabel(nullptr, S(Str::MeanHeading + c));
        head->setObjectName(c == 0 ? QStringLiteral("meanHead") : QStringLiteral("maximumHead"));
        head->setColors(m_settings.gdi_color_text.load(), false, m_settings.gdi_color_bk.load());
        head->setFont(10, true);
        head->setMinimumHeight(18);
        // Column 0 is left to the phase captions, so the two headings stand in columns 1 and 2,
        // above the labels placed by the next loop.
        g->addWidget(head, 0, c + 1);
        g->setColumnStretch(c + 1, 1);
    }
    for (int k = 0; k < 3; ++k) {
        m_meanLabels[k] =
            valueLabel(QStringLiteral("meanCurrent%1").arg(QChar('A' + k)), 10, Str::UnitAmpere, "0.0");
        m_maxLabels[k] =
            valueLabel(QStringLiteral("maxCurrent%1").arg(QChar('A' + k)), 10, Str::UnitAmpere, "0.0");
        g->addWidget(caption(Str::PhaseALabel + k), k + 1, 0);
        g->addWidget(m_meanLabels[k], k + 1, 1);
        g->addWidget(m_maxLabels[k], k + 1, 2);
    }
    m_meanTime = valueLabel(QStringLiteral("meanCurrentTime"), 10, Str::UnitSecond, QStringLiteral("0"));
    // Row 0 holds the headings and rows 1 to 3 the phases, so the single values follow from row 4.
    // Their captions span the first two columns, which leaves column 2 for the value.
    g->addWidget(caption(Str::MeanPeriodLabel), 4, 0, 1, 2);
    g->addWidget(m_meanTime, 4, 2);
    m_zeroSeqCurrent =
        valueLabel(QStringLiteral("zeroSequenceCurrent"), 10, Str::UnitAmpere, QStringLiteral("0.0"));
    m_negSeqCurrent =
        valueLabel(QStringLiteral("negativeSequenceCurrent"), 10, Str::UnitAmpere, QStringLiteral("0.0"));
    g->addWidget(caption(Str::ZeroSequenceCurrentLabel), 5, 0, 1, 2);
    g->addWidget(m_zeroSeqCurrent, 5, 2);
    g->addWidget(caption(Str::NegativeSequenceCurrentLabel), 6, 0, 1, 2);
    g->addWidget(m_negSeqCurrent, 6, 2);
    v->addLayout(g);
    v->addStretch(1);
    return box;
}

QWidget* CVxPanelDlg::buildVoltagesGroup() {
    auto* box = group(Str::VoltagesHeading, "voltagesGroup");
    auto* v = new QVBoxLayout(box);
    auto* lines = group(Str::LineVoltagesTitle, "lineVoltagesGroup");
    auto* lg = new QGridLayout(lines);
    const char* names[3] = {"voltageAB", "voltageBC", "voltageCA"};
    for (int k = 0; k < 3; ++k) {
        m_lineVoltageBars[k] = new CXProgressCtrl;
        m_lineVoltageBars[k]->setObjectName(QString::fromLatin1(names[k]) + QStringLiteral("Bar"));
        // A starting range only: the first refresh replaces it with the range from the view.
        m_lineVoltageBars[k]->setRange(0, 500);
        m_lineVoltages[k] = valueLabel(QString::fromLatin1(names[k]), 12, Str::UnitVolt, QStringLiteral("0"));
        lg->addWidget(caption(Str::LineVoltageAbLabel + k), k, 0);
        lg->addWidget(m_lineVoltageBars[k], k, 1);
        lg->addWidget(m_lineVoltages[k], k, 2);
    }
    lg->setColumnStretch(1, 1);
    v->addWidget(lines);

    auto* g = new QGridLayout;
    // Listed one by one instead of counted up from the first id, so this loop does not depend on
    // the three ids being consecutive.
    const Str::Id phaseCaptions[3] = {Str::PhaseVoltageALabel, Str::PhaseVoltageBLabel,
                                      Str::PhaseVoltageCLabel};
    for (int k = 0; k < 3; ++k) {
        m_phaseVoltages[k] =
            valueLabel(QStringLiteral("phaseVoltage%1").arg(QChar('A' + k)), 10, Str::UnitVolt, "0");
        g->addWidget(caption(phaseCaptions[k]), k, 0);
        g->addWidget(m_phaseVoltages[k], k, 1);
    }
    m_posSeqVoltage =
        valueLabel(QStringLiteral("positiveSequenceVoltage"), 10, Str::UnitVolt, QStringLiteral("0"));
    m_negSeqVoltage =
        valueLabel(QStringLiteral("negativeSequenceVoltage"), 10, Str::UnitVolt, QStringLiteral("0"));
    m_zeroSeqVoltage =
        valueLabel(QStringLiteral("zeroSequenceVoltage"), 10, Str::UnitVolt, QStringLiteral("0"));
    g->addWidget(caption(Str::PositiveSequenceVoltageLabel), 3, 0);
    g->addWidget(m_posSeqVoltage, 3, 1);
    g->addWidget(caption(Str::NegativeSequenceVoltageLabel), 4, 0);
    g->addWidget(m_negSeqVoltage, 4, 1);
    g->addWidget(caption(Str::ZeroSequenceVoltageLabel), 5, 0);
    g->addWidget(m_zeroSeqVoltage, 5, 1);
    m_frequency = valueLabel(QStringLiteral("frequency"), 10, Str::UnitHertz, QStringLiteral("0.0"));
    g->addWidget(caption(Str::FrequencyLabel), 6, 0);
    g->addWidget(m_frequency, 6, 1);
    g->setColumnStretch(0, 1);
    v->addLayout(g);
    v->addStretch(1);
    return box;
}

QWidget* CVxPanelDlg::buildBottomBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    icon->setPixmap(vxPixmap(VxPic::WindowIcon, QSize(20, 20), devicePixelRatioF()));
    m_dateTime = new QLabel;
    m_dateTime->setObjectName(QStringLiteral("dateTime"));
    h->addWidget(icon);
    h->addWidget(m_dateTime);
    h->addStretch(1);
    // A button is appended to the row as it is made, so the order of the calls below is the order
    // on screen from left to right.
    const auto button = [h](const char* name, Str::Id textId, Str::Id tipId) {
        auto* b = new QPushButton(S(textId));
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(S(tipId));
        h->addWidget(b);
        return b;
    };
    m_settingsButton = button("settingsButton", Str::SettingsButton, Str::SettingsTip);
    m_databaseButton = button("databaseButton", Str::DatabaseTitle, Str::DatabaseTip);
    m_parametersButton = button("parametersButton", Str::ParamEditorTitle, Str::ParamEditorTip);
    m_reportButton = button("reportButton", Str::DeviceLogButton, Str::DeviceLogTip);
    m_aboutButton = button("aboutButton", Str::AboutButton, Str::AboutTip);
    m_exitButton = button("exitButton", Str::ExitButton, Str::ExitTip);
    // The report button is usable only during a session: onConnected() enables it and
    // onDisconnected() disables it again.
    m_reportButton->setEnabled(false);
    // Takes a pointer to one of the DashboardServices members and returns a click handler for it.
    // The function itself is read at the time of the click, so services set later are found, and a
    // button whose service is empty does nothing.
    const auto service = [this](std::function<void(QWidget*)> DashboardServices::*member) {
        return [this, member] {
            if (const auto& f = m_services.*member)
                f(this);
        };
    };
    connect(m_settingsButton, &QPushButton::clicked, this, service(&DashboardServices::openSettings));
    connect(m_databaseButton, &QPushButton::clicked, this, service(&DashboardServices::openDatabase));
    connect(m_parametersButton, &QPushButton::clicked, this, service(&DashboardServices::openParameters));
    connect(m_reportButton, &QPushButton::clicked, this, service(&DashboardServices::produceReport));
    connect(m_aboutButton, &QPushButton::clicked, this, service(&DashboardServices::openAbout));
    // The button is disabled during a session, so the question that true asks for is met when the
    // window is closed by its frame instead.
    connect(m_exitButton, &QPushButton::clicked, this, [this] { requestClose(true); });
    return bar;
}

void CVxPanelDlg::applyTexts() {
    m_connectButton->setText(S(Str::Connect));
}

void CVxPanelDlg::setupCharts() {
    m_totalChart->setLegend(m_settings.bEnableLegendGr1.load() != 0);
    // Colours are written 0x00BBGGRR, with blue in the high byte: 0x00F0F0 is red plus green, that
    // is yellow, and 0xD015ED is magenta.
    m_totalChart->addLine(0x00F0F0, 0, S(Str::ActivePower));
    m_totalChart->addLine(0xD015ED, 0, S(Str::ReactivePower));
    for (std::uint32_t c : {0xFFFFFFu, 0x00FF00u, 0x4A92F7u, 0xF0C575u})
        m_totalChart->addThreshold(c, 0, 0);
    m_phaseChart->setLegend(m_settings.bEnableLegendGr2.load() != 0);
    m_phaseChart->addLine(0x00F0F0, 0, S(Str::PhaseA));
    m_phaseChart->addLine(0xD015ED, 0, S(Str::PhaseB));
    m_phaseChart->addLine(0xF0C575, 0, S(Str::PhaseC));
    for (std::uint32_t c : {0xFFFFFFu, 0x00FF00u, 0x4A92F7u})
        m_phaseChart->addThreshold(c, 0, 0);
}

// ---------------------------------------------------------------------------------------------------
// session plumbing

void CVxPanelDlg::installHooks() {
    SessionHooks hooks;
    hooks.startDisplay = [this] {
        m_refreshTimer.start();
        return true;
    };
    hooks.stopDisplay = [this] {
        // Stopped before the drain, because a refresh updates the alarm list, and the list can
        // then ask the reader for more values.
        m_refreshTimer.stop();
        // Alarm values are read on a thread of their own; none may still be asking when the link closes.
        m_alarmReader->drain();
    };
    // A dashboard without a logging service reports success, so its absence does not count as a
    // failure to start logging.
    hooks.startLogging = [this] { return m_services.startLogging ? m_services.startLogging(this) : true; };
    hooks.stopLogging = [this] {
        if (m_services.stopLogging)
            m_services.stopLogging();
    };
    hooks.closeParameterEditor = [this] {
        if (m_services.closeParametersQuietly)
            m_services.closeParametersQuietly();
    };
    hooks.onConnected = [this] { onConnected(); };
    hooks.onDisconnected = [this] { onDisconnected(); };
    m_session->setHooks(std::move(hooks));
}

void CVxPanelDlg::onConnected() {
    m_connectButton->setText(S(Str::Disconnect));
    m_connectButton->setToolTip(S(Str::DisconnectTip));
    m_exitButton->setEnabled(false);
    m_settingsButton->setEnabled(false);
    // The relay buttons stay disabled until the first refresh with values of this session decides
    // which of them applies.
    m_onButton->setEnabled(false);
    m_offButton->setEnabled(false);
    m_reportButton->setEnabled(true);
    m_totalChart->run(true);
    m_phaseChart->run(true);
}

void CVxPanelDlg::onDisconnected() {
    m_connectButton->setText(S(Str::Connect));
    m_connectButton->setToolTip(S(Str::ConnectTip));
    m_exitButton->setEnabled(true);
    m_settingsButton->setEnabled(true);
    m_reportButton->setEnabled(false);
    m_onButton->setEnabled(false);
    m_offButton->setEnabled(false);
    // Drawn, not only remembered: the refresh redraws the lamp only when the state differs from the shown.
    showLinkState(0);
    // The refresh timer is stopped by the stopDisplay hook, so this single call is what draws the
    // disconnected state, including the hidden reset link and remote switch icon.
    refresh();
    // Comes after refresh(), which passes an alarm word to the list; clearing first would let that
    // update fill it again.
    m_alarmList->clear();
    m_totalChart->run(false);
    m_phaseChart->run(false);
}

void CVxPanelDlg::showProgress(const QString& captionText) {
    if (!m_progress) {
        m_progress = new CProgressWnd(this, captionText, QString());
        // The window deletes itself when closed, so a later showProgress() has to build a new one.
        // The test above relies on m_progress being null by then; while the window is still open,
        // it is reused with a new caption and an empty text.
        m_progress->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_progress->setCaption(captionText);
    m_progress->setText(QString());
    m_progress->showNow();
}

void CVxPanelDlg::setProgressText(const QString& text) {
    if (m_progress)
        m_progress->setText(text);
}

void CVxPanelDlg::closeProgress() {
    if (m_progress)
        m_progress->close();
}

void CVxPanelDlg::showError(const QString& text, SessionError kind) {
    // Only a port that would not open gets details: serialOpenProblem() looks at the configured
    // name and says, for example, that there is no such device or that it is not a serial port.
    // Other errors show their text alone.
    const QString details =
        kind == SessionError::SerialPortNotOpened ? serialOpenProblem(m_settings.com_name()) : QString();
    vxMessage(this, text, S(Str::CaptionError), {.icon = VxIcon::Error, .details = details});
}

bool CVxPanelDlg::confirm(const QString& question) {
    // Only Yes lets the session go on. No is the default answer, so pressing Enter without reading
    // does not confirm anything.
    return vxMessage(this, question, S(Str::CaptionWarning),
                     {.icon = VxIcon::Warning, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::No}) ==
           VxAnswer::Yes;
}

void CVxPanelDlg::pause(std::chrono::milliseconds duration) {
    // Keep the progress window painted while the session waits; input waits until it is done.
    pauseResponsive(duration, WaitInput::Deferred);
}

// ---------------------------------------------------------------------------------------------------
// live display

void CVxPanelDlg::refresh() {
    // Loss of the link is judged only during a session, from the state that the lamp shows at the
    // moment. When it is lost, the snapshot is cleared before it is read below, so old
    // measurements do not stay on screen as if they were current.
    const bool lost = m_session->connected() && m_session->linkLoss().isLost(m_shownLinkState);
    if (lost)
        m_snapshot.clearValues();
    // The words are copied into a plain struct first, so that computeDashboard works on one fixed
    // set of numbers and needs neither the snapshot nor a widget. The accumulated energy goes in
    // the same way, as tick() has summed it so far.
    DashboardInput in;
    for (unsigned i = 0; i < kPollCount; ++i)
        in.v[i] = m_snapshot.value(PollIndex(i));
    in.firmware = m_snapshot.firmware.load();
    in.connected = m_session->connected();
    in.linkLost = lost;
    for (int k = 0; k < 3; ++k)
        in.chosen[k] = m_chosenLists[k]->currentIndex();
    in.accumulators = m_energy;
    apply(computeDashboard(in));

    // The lamp has pictures for the states 0 to 2; a higher number leaves the current picture.
    // Comparing with the shown state avoids loading a pixmap on each refresh.
    const std::uint32_t state = m_snapshot.linkState.load();
    if (state != m_shownLinkState && state <= 2)
        showLinkState(state);
}

// Writes a finished view to the widgets and makes no calculations of its own. It is also called
// without a session, by initialise() and onDisconnected(), so the part that needs a connected
// device is kept apart at the end.
void CVxPanelDlg::apply(const DashboardView& view) {
    m_loadRelayLed->setState(view.loadRelayOn, false);
    m_faultLed->setState(view.faultOn, view.faultBlink);
    m_alarmList->update(view.alarmWord, view.alarmScaling);
    m_functionalLed->set(view.functionalOn, view.functionalMode);
    m_mmspLed->setState(view.mmspOn, false);
    m_arLed->setState(view.arPermitted, false);
    for (int k = 0; k < 3; ++k) {
        setBar(m_powerBars[k], view.powerBars[k]);
        setLabel(m_powerLabels[k], view.powerLabels[k]);
        setLabel(m_chosenLabels[k], view.chosenLabels[k]);
        setLabel(m_cosLabels[k], view.cosLabels[k]);
        setLabel(m_timeLabels[k], view.timeLabels[k]);
        setBar(m_currentBars[k], view.currentBars[k]);
        setLabel(m_currentLabels[k], view.currentLabels[k]);
        setLabel(m_meanLabels[k], view.meanCurrents[k]);
        setLabel(m_maxLabels[k], view.maxCurrents[k]);
        setBar(m_lineVoltageBars[k], view.lineVoltageBars[k]);
        setLabel(m_lineVoltages[k], view.lineVoltages[k]);
        setLabel(m_phaseVoltages[k], view.phaseVoltages[k]);
    }
    setBar(m_arBar, view.arBar);
    setLabel(m_zeroSeqCurrent, view.zeroSeqCurrent);
    setLabel(m_negSeqCurrent, view.negSeqCurrent);
    setLabel(m_meanTime, view.meanCurrentTime);
    setLabel(m_posSeqVoltage, view.posSeqVoltage);
    setLabel(m_negSeqVoltage, view.negSeqVoltage);
    setLabel(m_zeroSeqVoltage, view.zeroSeqVoltage);
    setLabel(m_frequency, view.frequency);

    // The maximum goes first because the chart clamps a value to the maximum it has at that time.
    // If the maximum rose from 1000 to 2000 and a value of 1500 were set before it, the value
    // would be cut to 1000.
    m_totalChart->setMaximum(view.totalChart.maximum);
    m_totalChart->setValue(0, view.totalChart.lines[0]);
    // The model marks the second line active when P_rrS is 3; otherwise the line is switched off
    // here and gets no value.
    if (view.totalChart.lineActive[1])
        m_totalChart->setValue(1, view.totalChart.lines[1]);
    else
        m_totalChart->setLineActive(1, false);
    m_phaseChart->setMaximum(view.phaseChart.maximum);
    for (int k = 0; k < 3; ++k) {
        m_phaseChart->setValue(k, view.phaseChart.lines[k]);
        m_totalChart->setThreshold(k, view.totalChart.thresholds[k]);
        m_phaseChart->setThreshold(k, view.phaseChart.thresholds[k]);
    }

    // The relay buttons are touched only during a session, since onDisconnected() has already
    // disabled them. The mask for the reset link leaves out bit 31 of the alarm word, so a word
    // with that bit alone keeps the link hidden.
    if (m_session->connected()) {
        m_onButton->setEnabled(view.remote.onEnabled);
        m_offButton->setEnabled(view.remote.offEnabled);
        m_remoteSwitchIcon->setVisible(view.remote.switchIconVisible);
        // The reset command is useful only while the device reports an alarm of its own.
        m_resetLink->setVisible((view.alarmWord & 0x7FFFFFFFu) != 0);
    } else {
        m_remoteSwitchIcon->setVisible(false);
        // The link's row is kept while it is hidden, so that the lamps stand still when it comes and goes.
        QSizePolicy keepRow = m_resetLink->sizePolicy();
        keepRow.setRetainSizeWhenHidden(true);
        m_resetLink->setSizePolicy(keepRow);
        m_resetLink->setVisible(false);
    }
}

void CVxPanelDlg::showLinkState(unsigned state) {
    // More than a note for the lamp: refresh() and tick() pass this state to the link loss check,
    // so it must change together with the picture.
    m_shownLinkState = state;
    m_linkIcon->setPixmap(vxPixmap(vxLinkStatePicture(int(state)), QSize(24, 24), devicePixelRatioF()));
}

void CVxPanelDlg::tick() {
    const bool connected = m_session->connected();
    // Counts calls, not clock time, and falls back to 0 on the first tick without a session. For
    // 3725 the lines below give h = 1, m = (3725 - 3600) / 60 = 2 and s = 3725 - 3600 - 120 = 5,
    // shown as 001:02:05.
    m_connectionSeconds = connected ? m_connectionSeconds + 1 : 0;
    const unsigned h = m_connectionSeconds / 3600;
    const unsigned m = (m_connectionSeconds - h * 3600) / 60;
    const unsigned s = m_connectionSeconds - h * 3600 - m * 60;
    m_connectionTime->setText(QString::asprintf("%.3u:%.2u:%.2u", h, m, s));
    const QDateTime now = QDateTime::currentDateTime();
    m_dateTime->setText(QString::asprintf("%d.%d.%d / %.2d:%.2d:%.2d", now.date().day(), now.date().month(),
                                          now.date().year(), now.time().hour(), now.time().minute(),
                                          now.time().second()));
    // Repeated each second because the title of a connected dashboard carries the poll rate, which
    // changes while the session runs.
    updateTitle();
    if (connected)
        accumulateEnergy(m_energy, m_snapshot.value(S_SUM), m_snapshot.value(P_SUM), m_snapshot.value(Q_SUM));
    // Advanced with or without a session, using the state the lamp shows; refresh() asks the same
    // object whether the link counts as lost.
    m_session->linkLoss().tick(m_shownLinkState);
}

void CVxPanelDlg::updateTitle() {
    if (m_session->connected())
        setWindowTitle(formatS(Str::MainTitleConnected, int(m_snapshot.deviceType.load()),
                               int(m_snapshot.firmware.load()), double(m_snapshot.pollRate.load())));
    else
        setWindowTitle(S(Str::MainTitle));
}

void CVxPanelDlg::onChosenQuantity(int list, int index) {
    std::atomic<int>* fields[3] = {&m_settings.win_sel1list, &m_settings.win_sel2list,
                                   &m_settings.win_sel3list};
    // list is 0 to 2 and selects the settings field in the same order as the three lists, so each
    // list stores its own choice. The stored number is the row that buildPowerGroup() restores at
    // the next start.
    fields[list]->store(index);
    m_settings.setChanged(true);
    const Str::Id unit = chosenQuantityUnit(index);
    m_chosenLabels[list]->setUnit(unit != Str::Empty ? S(unit) : QString());
    // The old number belongs to the previous quantity and must not stand beside the new unit.
    // During a session the next refresh replaces the 0.0; without one it stays.
    m_chosenLabels[list]->setText(QStringLiteral("0.0"));
}

// Looks for a CXLabel of that name first and for a plain QLabel second. An unknown name gives an
// empty string, which a caller cannot tell from a label that is empty.
QString CVxPanelDlg::labelText(const QString& objectName) const {
    if (const auto* l = findChild<CXLabel*>(objectName))
        return l->text();
    if (const auto* q = findChild<QLabel*>(objectName))
        return q->text();
    return QString();
}

// ---------------------------------------------------------------------------------------------------
// shutdown

bool CVxPanelDlg::requestClose(bool askToDisconnect) {
    // False means the window stays open. A refusal at the question leaves the session running, but
    // one from the database or parameter window comes after the disconnect, so the dashboard then
    // stays open without a link.
    if (m_session->connected()) {
        if (askToDisconnect && vxMessage(this, S(Str::ExitEndsSessionQuestion), S(Str::CaptionWarning),
                                         {.icon = VxIcon::Warning,
                                          .buttons = VxButtons::YesNo,
                                          .defaultAnswer = VxAnswer::No}) != VxAnswer::Yes)
            return false;
        m_session->disconnect();
    }
    // Windows that live beside the dashboard close first; one that keeps unsaved changes stays.
    if (m_services.closeDatabase && !m_services.closeDatabase())
        return false;
    if (m_services.closeParameters && !m_services.closeParameters())
        return false;
    m_tickTimer.stop();
    // Has to be set before close(), because closeEvent() accepts the event only with this flag;
    // without it closeEvent() would call requestClose() again.
    m_closing = true;
    close();
    return true;
}

void CVxPanelDlg::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // A close from the window frame is refused at first and turned into a request, which may ask
    // the user. If the request succeeds, its own close() comes back here with m_closing set and is
    // accepted.
    event->ignore();
    requestClose(true);
}

void CVxPanelDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape never close the dashboard.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QWidget::keyPressEvent(event);
}
