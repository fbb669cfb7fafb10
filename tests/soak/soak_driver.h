#pragma once
// One soak run over one kind of link: the dashboard window (offscreen) with its session, refresh and
// logging against the simulator, while faults are switched on and off at random and the connection is
// dropped and made again. Everything runs on the GUI thread's event loop, as in the program.
#include "core/settings.h"
#include "session/poll_table.h"
#include "sim_process.h"
#include "soak_figures.h"
#include "value_check.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

class CDbLogger;
class CVxPanelDlg;

enum class Fault {
    Silent,
    LateBeyondTimeout,
    LateWithinTimeout,
    Checksum,
    WrongUnit,
    Exception,
    Stale,
    Drop,
    Unplug
};
inline constexpr int kFaultKinds = 9;

struct SoakOptions {
    vxtest::SimOptions::Link link = vxtest::SimOptions::Link::Tcp;
    std::chrono::milliseconds length{60000};
    int lostConnect = 2; // modbus_lost_connect
    QString databaseFolder;
    std::optional<Fault> onlyFault; // the one fault to inject, instead of one at random each time
};

class SoakDriver : public QObject {
  public:
    SoakDriver(const SoakOptions& options, std::mt19937& random, SoakFigures& figures);
    ~SoakDriver() override;

    // Runs until the run's length has passed and the last disconnect is done.
    void run();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Normal, Faulty, Resuming };

    void startSimulator();
    void pinRegisters();
    void step();
    void checkValues();
    bool linkMayCountLost() const;
    bool valuesRestored() const;
    void countNotRestored();
    bool alarmShown() const;
    void enterNormal();
    void startFault();
    void watchFault();
    void endFault();
    void watchResumption();
    void resolveFault();
    void disconnectAndReconnect(bool midFault);
    void connectOrDie();
    unsigned reopens() const;
    void linkCameBack(Clock::time_point lostAt);
    void sampleConnected();
    double since(Clock::time_point t) const;
    Clock::duration randomDuration(double fromSeconds, double toSeconds);

    SoakOptions m_options;
    std::mt19937& m_random;
    SoakFigures& m_figures;

    std::unique_ptr<vxtest::SimProcess> m_sim;
    QTemporaryDir m_portFolder; // serial links: the port's name follows the device, like a by-id link
    QString m_portLink;
    ValueCheck m_check;

    CSettings m_settings;
    CSnapshot m_snapshot;
    std::unique_ptr<CVxPanelDlg> m_dashboard;
    std::unique_ptr<CDbLogger> m_logger;

    QTimer m_stepTimer;
    bool m_busy = false; // inside connect or disconnect, whose pauses run the event loop
    bool m_done = false;
    Clock::time_point m_runEnd;
    Clock::time_point m_nextSample;

    Phase m_phase = Phase::Normal;
    Clock::time_point m_phaseEnd;
    Fault m_fault = Fault::Silent;
    Clock::time_point m_faultStart;
    Clock::time_point m_disconnectAt; // within the fault, or never
    bool m_alarmSeen = false;
    unsigned m_reopensBefore = 0; // the session's reopens when the fault began
    bool m_linkBack = false;      // a drop or unplug: the first good read after it was seen
    Clock::time_point m_resumedAt;
    bool m_alarmAtResumption = false;
    Clock::time_point m_quietSince; // the unexpected-alarm watch starts after a grace period
};

const char* faultName(Fault fault);
