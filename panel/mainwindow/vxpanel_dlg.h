#pragma once
// The dashboard window: live measurements, lamps, alarms and power charts of the connected relay, the
// connect and relay buttons, and the buttons that open the program's other windows.
#include "mainwindow/dashboard_model.h"
#include "session/session.h"

#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class CAlarmValueReader;
class CGraph;
class CGuiThreadCalls;
class CIconButton;
class CListErrorCtrl;
class CProgressWnd;
class CSettings;
class CXLabel;
class CXLed;
class CXMultiLed;
class CXProgressCtrl;
class QComboBox;
class QLabel;
class QPushButton;
class CTenthStepScroll;

// Windows and services that later parts of the program plug into the dashboard. Empty functions
// leave their buttons without effect.
struct DashboardServices {
    std::function<void(QWidget* owner)> openSettings;   // modal program settings window
    std::function<void(QWidget* owner)> openAbout;      // modal About window
    std::function<void()> openHelp;                     // help pages in the program's language
    std::function<void(QWidget* owner)> produceReport;  // alarm-log report
    std::function<void(QWidget* owner)> openParameters; // parameter editor (one at most)
    std::function<void(QWidget* owner)> openDatabase;   // database viewer (one at most)
    std::function<bool()> closeParameters;              // closes the editor; false while it stays open
    std::function<bool()> closeDatabase;                // closes the viewer; false while it stays open
    std::function<void()> closeParametersQuietly;       // disconnect: ends the editor without questions
    std::function<bool(QWidget* owner)> startLogging;   // logging thread with its start handshake
    std::function<void()> stopLogging;                  // returns after the closing row is written
};

class CVxPanelDlg : public QWidget, private ISessionUi {
    Q_OBJECT
  public:
    // The dashboard's designed client size (678×434 dialog units of the classic 8-point dialog font).
    static constexpr QSize kDesignSize{1017, 705};

    CVxPanelDlg(CSettings& settings, CSnapshot& snapshot, QWidget* parent = nullptr);
    ~CVxPanelDlg() override;

    void setServices(DashboardServices services) { m_services = std::move(services); }
    // False when the I/O library has the wrong version: the window has shown message 11 and is closed.
    bool initialise();
    // Places the window at its design size (smaller only on a smaller screen), centred, and shows it
    // normally or maximised. Its size then changes only by maximising, restoring and minimising, and
    // restoring brings back the design size.
    void showAtDesignSize(bool maximised);

    CSession& session() { return *m_session; }
    CListErrorCtrl* alarmList() const { return m_alarmList; }
    const std::array<float, 3>& energyAccumulators() const { return m_energy; }

    // The 10 ms dashboard refresh and the one-second tick (public so that tests can drive them).
    void refresh();
    void tick();

    // Shutdown as the Exit button does it; with askToDisconnect false a live session ends without the
    // question (scripted runs). True when the window closed.
    bool requestClose(bool askToDisconnect = true);

    // Texts of the value labels by object name, for tests and screenshots.
    QString labelText(const QString& objectName) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // ISessionUi
    void showProgress(const QString& caption) override;
    void setProgressText(const QString& text) override;
    void closeProgress() override;
    void showError(const QString& text, SessionError kind) override;
    bool confirm(const QString& question) override;
    void pause(std::chrono::milliseconds duration) override;

    QWidget* buildContent();
    QWidget* buildStatusGroup();
    QWidget* buildAlarmGroup();
    QWidget* buildPowerGroup();
    QWidget* buildTimesGroup();
    QWidget* buildRemoteRow();
    QWidget* buildConnectionBox();
    QWidget* buildCurrentsGroup();
    QWidget* buildVoltagesGroup();
    QWidget* buildChartColumn(int which);
    QWidget* buildBottomBar();
    CXLabel* valueLabel(const QString& name, int points, Str::Id unitId, const QString& initial);
    void setupCharts();
    void applyTexts();
    void installHooks();
    void onConnected();
    void onDisconnected();
    void onChosenQuantity(int list, int index);
    void updateTitle();
    void apply(const DashboardView& view);
    void showLinkState(unsigned state);

    CSettings& m_settings;
    CSnapshot& m_snapshot;
    std::unique_ptr<CSession> m_session;
    CGuiThreadCalls* m_fromWorkers; // the alarm reader's values reach the GUI thread through it
    std::unique_ptr<CAlarmValueReader> m_alarmReader;
    DashboardServices m_services;
    QTimer m_tickTimer;
    QTimer m_refreshTimer;
    QPointer<CProgressWnd> m_progress;

    unsigned m_connectionSeconds = 0;
    unsigned m_shownLinkState = 0;
    std::array<float, 3> m_energy{};
    bool m_closing = false;

    CTenthStepScroll* m_scroll = nullptr;
    // status lamps
    CXLed* m_loadRelayLed = nullptr;
    CXMultiLed* m_functionalLed = nullptr;
    CXLed* m_mmspLed = nullptr;
    CXLed* m_faultLed = nullptr;
    CXLed* m_arLed = nullptr;
    QLabel* m_resetLink = nullptr;
    CListErrorCtrl* m_alarmList = nullptr;
    // power group
    std::array<CXProgressCtrl*, 3> m_powerBars{};
    std::array<CXLabel*, 3> m_powerLabels{};
    std::array<QComboBox*, 3> m_chosenLists{};
    std::array<CXLabel*, 3> m_chosenLabels{};
    std::array<CXLabel*, 3> m_cosLabels{};
    // times
    CXProgressCtrl* m_arBar = nullptr;
    std::array<CXLabel*, 3> m_timeLabels{};
    // remote control
    CIconButton* m_onButton = nullptr;
    CIconButton* m_offButton = nullptr;
    QLabel* m_remoteSwitchIcon = nullptr;
    // connection
    QLabel* m_linkIcon = nullptr;
    QLabel* m_connectionTime = nullptr;
    QPushButton* m_connectButton = nullptr;
    // currents
    std::array<CXProgressCtrl*, 3> m_currentBars{};
    std::array<CXLabel*, 3> m_currentLabels{};
    std::array<CXLabel*, 3> m_meanLabels{};
    std::array<CXLabel*, 3> m_maxLabels{};
    CXLabel* m_meanTime = nullptr;
    CXLabel* m_zeroSeqCurrent = nullptr;
    CXLabel* m_negSeqCurrent = nullptr;
    // voltages
    std::array<CXProgressCtrl*, 3> m_lineVoltageBars{};
    std::array<CXLabel*, 3> m_lineVoltages{};
    std::array<CXLabel*, 3> m_phaseVoltages{};
    CXLabel* m_posSeqVoltage = nullptr;
    CXLabel* m_negSeqVoltage = nullptr;
    CXLabel* m_zeroSeqVoltage = nullptr;
    CXLabel* m_frequency = nullptr;
    // charts
    std::array<CXLabel*, 2> m_chartTitles{};
    CGraph* m_totalChart = nullptr;
    CGraph* m_phaseChart = nullptr;
    // bottom bar
    QLabel* m_dateTime = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_databaseButton = nullptr;
    QPushButton* m_parametersButton = nullptr;
    QPushButton* m_reportButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QPushButton* m_exitButton = nullptr;
};
