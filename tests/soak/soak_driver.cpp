#include "soak_driver.h"

#include "core/port_name.h"
#include "database/store/logger.h"
#include "mainwindow/alarm_list.h"
#include "mainwindow/vxpanel_dlg.h"
#include "session/link_recovery.h"
#include "vxio.h"

#include <QEventLoop>
#include <QFile>
#include <cstdio>

namespace {

constexpr unsigned kLinkLostBit = 31;
constexpr auto kStepInterval = std::chrono::milliseconds(10);
constexpr double kClearLimitSeconds = 1.0;
constexpr double kGraceSeconds = 1.5; // after a resumption, before an alarm counts as unexpected
// Only a bound for a panel that never brings a value back: class 1 entries come up every third pass.
constexpr auto kRestoreLimit = std::chrono::seconds(15);

bool isTcp(vxtest::SimOptions::Link link) {
    return link == vxtest::SimOptions::Link::Tcp;
}

const char* linkName(vxtest::SimOptions::Link link) {
    switch (link) {
    case vxtest::SimOptions::Link::Tcp:
        return "tcp";
    case vxtest::SimOptions::Link::SerialRtu:
        return "rtu";
    case vxtest::SimOptions::Link::SerialAscii:
        return "ascii";
    }
    return "?";
}

// Faults whose every read fails while they last: the link-lost alarm must show. An answer later than the
// time-out fails its own read and must never pass for the answer to a later request: on TCP the request
// ids tell them apart, on a serial line the master waits for the line to fall silent before it goes on.
bool failsEveryRead(Fault f) {
    return f == Fault::Silent || f == Fault::LateBeyondTimeout || f == Fault::Checksum ||
           f == Fault::WrongUnit || f == Fault::Exception || f == Fault::Unplug;
}

// Faults under which every read can succeed: the link-lost alarm must not show.
bool letsReadsSucceed(Fault f) {
    // Drop belongs to neither group: it is judged by the link coming back, not by whether the
    // alarm shows while it lasts.
    return f == Fault::LateWithinTimeout || f == Fault::Stale;
}

// Gives the control command that starts a fault, or null for Unplug, which has no command because
// startFault() ends the simulator process instead.
const char* faultCommand(Fault f, vxtest::SimOptions::Link link) {
    switch (f) {
    case Fault::Silent:
        return "fault silent on";
    case Fault::LateBeyondTimeout:
        // The I/O time-out is 100 ms on TCP, 200 ms on a serial line. After a failed request the serial
        // master waits until its answer can no longer come (2.5 time-outs after it went out) before the
        // next request, so 220 ms late is thrown away, never taken as the next register's answer; the
        // 20 ms past the time-out leave the simulator room for being scheduled late.
        return isTcp(link) ? "fault late 300" : "fault late 220";
    case Fault::LateWithinTimeout:
        // Well inside both I/O time-outs, 100 ms and 200 ms, so the read still succeeds.
        return "fault late 30";
    case Fault::Checksum:
        return "fault checksum on";
    case Fault::WrongUnit:
        return "fault unit on";
    case Fault::Exception:
        return "fault exception 4";
    case Fault::Stale:
        return "fault stale on";
    case Fault::Drop:
        // Without "on" this resets the connections that exist now and lets a reconnect through,
        // which the recovery needs.
        return "fault drop";
    case Fault::Unplug:
        return nullptr;
    }
    return nullptr;
}

// Known values for the measured registers, so that anything else in the snapshot is foreign.
int measuredValue(int reg) {
    switch (reg) {
    case 240:
        return 2; // status: load relay on
    case 241:
        return 1; // alarm word: bit 0
    case 242:
        return 0;
    default:
        // Gives neighbouring registers different values, so that a mixed-up answer can be noticed:
        // register 100 gets 100 + 3700 % 300 = 200 and register 101 gets 237. As 37 and 300 share
        // no factor, no two of the registers 100-138 get the same value.
        return reg < 100 ? reg : 100 + (reg * 37) % 300;
    }
}

bool isMeasured(int reg) {
    return (reg >= 90 && reg <= 95) || (reg >= 100 && reg <= 138) || (reg >= 240 && reg <= 242);
}

} // namespace

const char* faultName(Fault fault) {
    // Indexed by the enumerator's number, so the order here has to follow the order of Fault.
    static const char* const names[] = {"silent",
                                        "late-past-timeout",
                                        "late-within-timeout",
                                        "checksum",
                                        "wrong-unit",
                                        "exception",
                                        "stale",
                                        "drop",
                                        "unplug"};
    return names[int(fault)];
}

// m_settings takes its path from m_portFolder, so the folder has to be declared before it in the
// class. The timer is only set up here; run() starts it once there is a dashboard to look at.
SoakDriver::SoakDriver(const SoakOptions& options, std::mt19937& random, SoakFigures& figures)
    : m_options(options), m_random(random), m_figures(figures),
      m_settings(QDir(m_portFolder.path()).filePath("settings.ini")) {
    m_portLink = QDir(m_portFolder.path()).filePath("ttyVX742");
    m_stepTimer.setInterval(kStepInterval);
    connect(&m_stepTimer, &QTimer::timeout, this, [this] { step(); });
}

// The timer stops first so that no step() meets a destroyed dashboard. The dashboard goes before
// the logger because its service callbacks use m_logger.
SoakDriver::~SoakDriver() {
    m_stepTimer.stop();
    m_dashboard.reset();
    m_logger.reset();
}

double SoakDriver::since(Clock::time_point t) const {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

SoakDriver::Clock::duration SoakDriver::randomDuration(double fromSeconds, double toSeconds) {
    std::uniform_real_distribution<double> d(fromSeconds, toSeconds);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(d(m_random)));
}

void SoakDriver::startSimulator() {
    vxtest::SimOptions o;
    o.link = m_options.link;
    m_sim = std::make_unique<vxtest::SimProcess>(o);
    // Done before the port's name points at the new device, so that a dashboard trying to reopen
    // the port does not read values that are not yet pinned.
    pinRegisters();
    if (!isTcp(m_options.link)) {
        // Repoint the port's name at the new device in one step.
        const QString fresh = m_portLink + ".new";
        // QFile::link fails if the name exists, so a leftover is removed first. The rename then
        // replaces the old link in one go, and the port's name is not missing in between.
        QFile::remove(fresh);
        QFile::link(QString::fromStdString(m_sim->serialPath()), fresh);
        std::rename(fresh.toLocal8Bit().constData(), m_portLink.toLocal8Bit().constData());
    }
}

void SoakDriver::pinRegisters() {
    std::array<std::uint32_t, kPollCount> expected{};
    m_sim->set(150, 0); // no external current transformer: currents are stored as read
    for (unsigned i = 0; i < kPollCount; ++i) {
        const PollEntry& e = kPollTable[i];
        std::uint32_t words[2] = {};
        for (unsigned k = 0; k < e.count; ++k) {
            const int reg = int(e.reg + k);
            const int value = isMeasured(reg) ? measuredValue(reg) : m_sim->get(reg);
            m_sim->set(reg, value); // pins a measured register
            words[k] = std::uint32_t(value);
        }
        const std::uint32_t raw = e.count == 2 ? words[0] | words[1] << 16 : words[0];
        expected[i] = scaledValue(i, raw, 0);
    }
    m_check.setExpected(expected);
}

void SoakDriver::run() {
    const auto started = Clock::now();
    m_figures.wrongValues[linkName(m_options.link)]; // a link with nothing wrong still shows in the verdict
    startSimulator();
    m_settings.set_com_name(isTcp(m_options.link) ? QString::fromLatin1(kTcpLinkName) : m_portLink);
    m_settings.set_tcp_adr(QStringLiteral("127.0.0.1"));
    m_settings.tcp_port = m_sim->tcpPort();
    m_settings.modbus_mode = m_options.link == vxtest::SimOptions::Link::SerialAscii ? 1 : 0;
    m_settings.com_speed = 1;
    m_settings.com_bits = 3;
    m_settings.com_parity = 0;
    m_settings.com_stop = 0;
    // The delays in faultCommand() are chosen against these time-outs, so the two have to change
    // together.
    m_settings.modbus_timeout = isTcp(m_options.link) ? 100 : 200;
    m_settings.modbus_responce = 3;
    m_settings.modbus_lost_connect = m_options.lostConnect;
    m_settings.db_bEnable = 1;
    m_settings.db_dwTime = 1;
    m_settings.set_db_new_path(m_options.databaseFolder);

    m_dashboard = std::make_unique<CVxPanelDlg>(m_settings, m_snapshot);
    DashboardServices services;
    // The logger lives from a start to the matching stop. disconnectAndReconnect() relies on this
    // when it takes a remaining m_logger as a session left half open.
    services.startLogging = [this](QWidget*) {
        m_logger = std::make_unique<CDbLogger>(m_snapshot, m_settings);
        return m_logger->start();
    };
    services.stopLogging = [this] {
        if (m_logger)
            m_logger->stop();
        m_logger.reset();
    };
    m_dashboard->setServices(std::move(services));
    if (!m_dashboard->initialise()) {
        std::fprintf(stderr, "soak: the dashboard refused to start\n");
        std::exit(2);
    }
    m_dashboard->resize(1280, 800);
    m_dashboard->show();

    // Counted from here, so the start-up does not shorten the run; the link seconds added at the
    // end do include it.
    m_runEnd = Clock::now() + m_options.length;
    connectOrDie();
    enterNormal();
    m_nextSample = Clock::now() + std::chrono::seconds(5);
    m_quietSince = Clock::now() + std::chrono::seconds(3);

    QEventLoop loop;
    // Connected after the constructor's slot on the same timer, so it runs after step() and sees
    // m_done in the tick that set it.
    connect(&m_stepTimer, &QTimer::timeout, &loop, [this, &loop] {
        if (m_done)
            loop.quit();
    });
    m_stepTimer.start();
    loop.exec();
    m_stepTimer.stop();
    m_figures.linkSeconds[linkName(m_options.link)] += since(started);
    m_dashboard.reset();
    m_sim.reset();
}

void SoakDriver::connectOrDie() {
    m_busy = true;
    m_check.connecting();
    for (int attempt = 0; attempt < 5; ++attempt) {
        ++m_figures.connects;
        if (m_dashboard->session().connect()) {
            m_busy = false;
            return;
        }
        ++m_figures.connectFailures;
        QEventLoop wait;
        QTimer::singleShot(1000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    std::fprintf(stderr, "soak: cannot connect to the simulator\n");
    std::exit(1);
}

void SoakDriver::disconnectAndReconnect(bool midFault) {
    m_busy = true;
    const auto start = Clock::now();
    // Taken before the disconnect: the count belongs to the session's recovery object, and
    // reopens() gives 0 once there is none.
    m_figures.reopens += reopens();
    m_dashboard->session().disconnect();
    const double took = since(start);
    m_figures.longestDisconnect = std::max(m_figures.longestDisconnect, took);
    ++m_figures.disconnects;
    m_figures.disconnectsMidFault += midFault ? 1 : 0;
    const bool linkClosed = TCP_IsOpen() == 0 && COM_IsOpen() == 0;
    // After a disconnect the session, both kinds of link, the snapshot's state and the logger must
    // all be down. Going on otherwise would spoil the later figures, so the program ends.
    if (m_dashboard->session().connected() || !linkClosed ||
        m_snapshot.linkState.load() != kLinkNotConnected || m_logger) {
        std::fprintf(stderr, "soak: a disconnect left the session half open\n");
        std::exit(1);
    }
    // Sampled with no connection and no logger, so that samples from different disconnects can be
    // compared for growth.
    m_figures.idleSamples.push_back(currentProcessStats());
    m_busy = false;
    if (m_done)
        return;
    // The fault has to be lifted, or the unplugged simulator restarted, before connecting, or the
    // attempts would meet the same fault.
    if (midFault)
        resolveFault();
    connectOrDie();
}

void SoakDriver::step() {
    checkValues();
    if (m_busy || m_done)
        return;
    const auto now = Clock::now();
    if (now >= m_nextSample) {
        sampleConnected();
        m_nextSample = now + std::chrono::seconds(5);
    }
    switch (m_phase) {
    case Phase::Normal:
        if (alarmShown() && now >= m_quietSince) {
            ++m_figures.unexpectedAlarms;
            m_quietSince = now + std::chrono::seconds(5); // one count per occurrence
        }
        if (now < m_phaseEnd)
            return;
        // After each connect and recovery every entry must come to hold the device's value before the
        // next fault or disconnect.
        if (!valuesRestored()) {
            if (now < m_phaseEnd + kRestoreLimit)
                return;
            countNotRestored();
        }
        if (now >= m_runEnd) {
            m_done = true;
            m_busy = true;
            disconnectAndReconnect(false);
            return;
        }
        if (std::bernoulli_distribution(0.2)(m_random)) {
            disconnectAndReconnect(false);
            enterNormal();
            return;
        }
        startFault();
        return;
    case Phase::Faulty:
        watchFault();
        return;
    case Phase::Resuming:
        watchResumption();
        return;
    }
}

void SoakDriver::checkValues() {
    ++m_figures.looks;
    const bool reading = !m_busy && m_dashboard->session().connected() && !linkMayCountLost();
    const int limit = m_settings.modbus_responce.load();
    auto& wrong = m_figures.wrongValues[linkName(m_options.link)];
    for (const WrongValue& w : m_check.look(m_snapshot, reading, unsigned(std::max(limit, 0)))) {
        ++(w.kind == WrongKind::Foreign     ? wrong.foreign
           : w.kind == WrongKind::Misplaced ? wrong.misplaced
                                            : wrong.zeroed);
        if (m_figures.wrongExamples.size() < 5)
            m_figures.wrongExamples.push_back(
                std::string(linkName(m_options.link)) + " entry " + std::to_string(w.entry) + " held " +
                std::to_string(w.held) + ", the device sent " + std::to_string(m_check.expected(w.entry)) +
                (w.kind == WrongKind::Misplaced ? " (another entry's value)"
                 : w.kind == WrongKind::Zeroed  ? " (after it had held the device's value)"
                                                : ""));
    }
}

// While the dashboard may count the link as lost, or may have zeroed the snapshot for it since the last
// look: the refresh that zeroes also puts up the link-lost alarm, which only a later refresh takes
// away, and the seconds counted towards the limit fall back only at a tick after a good read. With no
// seconds to count, a failed read is the sign.
bool SoakDriver::linkMayCountLost() const {
    const int threshold = m_settings.modbus_lost_connect.load();
    const bool counting = threshold > 0 ? m_dashboard->session().linkLoss().seconds() >= unsigned(threshold)
                                        : m_snapshot.linkState.load() != kLinkReadOk;
    return counting || alarmShown();
}

bool SoakDriver::valuesRestored() const {
    return m_check.notRestored(m_snapshot.firmware.load()).empty();
}

void SoakDriver::countNotRestored() {
    auto& wrong = m_figures.wrongValues[linkName(m_options.link)];
    for (const unsigned i : m_check.notRestored(m_snapshot.firmware.load())) {
        ++wrong.notRestored;
        if (m_figures.wrongExamples.size() < 5)
            m_figures.wrongExamples.push_back(
                std::string(linkName(m_options.link)) + " entry " + std::to_string(i) + " held " +
                std::to_string(m_snapshot.value(PollIndex(i))) +
                " long after a connect or recovery, the device sent " + std::to_string(m_check.expected(i)));
    }
}

bool SoakDriver::alarmShown() const {
    const CListErrorCtrl* list = m_dashboard->alarmList();
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->isActive(r) && list->rowTexts(r).value(0) == QString::number(kLinkLostBit))
            return true;
    return false;
}

void SoakDriver::enterNormal() {
    m_phase = Phase::Normal;
    m_phaseEnd = Clock::now() + randomDuration(1.0, 3.0);
}

void SoakDriver::startFault() {
    static const Fault tcpFaults[] = {Fault::Silent,    Fault::LateBeyondTimeout, Fault::LateWithinTimeout,
                                      Fault::WrongUnit, Fault::Exception,         Fault::Stale,
                                      Fault::Drop};
    static const Fault serialFaults[] = {Fault::Silent,   Fault::LateBeyondTimeout, Fault::LateWithinTimeout,
                                         Fault::Checksum, Fault::WrongUnit,         Fault::Exception,
                                         Fault::Unplug};
    const bool tcp = isTcp(m_options.link);
    // Both lists above have seven entries; a longer or shorter list needs this range changed as
    // well.
    std::uniform_int_distribution<int> pick(0, 6);
    m_fault = m_options.onlyFault ? *m_options.onlyFault
              : tcp               ? tcpFaults[pick(m_random)]
                                  : serialFaults[pick(m_random)];
    ++m_figures.faults[faultName(m_fault)];

    if (m_fault == Fault::Unplug) {
        // Ending the process takes the device away. Until resolveFault() starts a new one, m_sim
        // is null and must not be used.
        m_sim.reset();
        QFile::remove(m_portLink); // the device's name goes with it, as a USB adapter's does
    } else if (const char* command = faultCommand(m_fault, m_options.link); m_sim->command(command) != "ok")
        std::fprintf(stderr, "soak: the simulator refused \"%s\"\n", command);
    m_faultStart = Clock::now();
    m_alarmSeen = false;
    m_linkBack = false;
    // The starting point for telling a reopening caused by this fault from earlier ones in the
    // same session.
    m_reopensBefore = reopens();
    // The time by which the alarm must show. With a lost-connect setting of 3 s the limit is 4 s
    // and such a fault lasts 4.5 to 6.5 s, so that a missing alarm is really overdue when the
    // fault ends.
    const double limit = m_options.lostConnect + 1.0;
    if (failsEveryRead(m_fault))
        m_phaseEnd = m_faultStart + randomDuration(limit + 0.5, limit + 2.5);
    else
        m_phaseEnd = m_faultStart + randomDuration(1.5, 3.5);
    // In about 15 of 100 faults a disconnect falls at a random moment of the fault; otherwise the
    // time is set so far off that it is not reached.
    m_disconnectAt =
        std::bernoulli_distribution(0.15)(m_random)
            ? m_faultStart +
                  randomDuration(0.0, std::chrono::duration<double>(m_phaseEnd - m_faultStart).count())
            : Clock::time_point::max();
    m_phase = Phase::Faulty;
}

void SoakDriver::watchFault() {
    const auto now = Clock::now();
    const bool shown = alarmShown();
    if (failsEveryRead(m_fault)) {
        // Only the first sighting counts. It is either in time or, past the limit, a silence, so a
        // fault adds to one of the two figures at most.
        if (shown && !m_alarmSeen) {
            m_alarmSeen = true;
            const double delay = since(m_faultStart);
            m_figures.longestAlarmDelay = std::max(m_figures.longestAlarmDelay, delay);
            if (delay <= m_options.lostConnect + 1.0)
                ++m_figures.alarmsInTime;
            ++m_figures.silences;
        }
    } else if (m_fault == Fault::Drop) {
        // A good read alone proves nothing, as the state may still date from before the reset; the
        // reopen count must have grown as well.
        if (!m_linkBack && reopens() > m_reopensBefore && m_snapshot.linkState.load() == kLinkReadOk)
            linkCameBack(m_faultStart);
    } else if (letsReadsSucceed(m_fault) && shown && !m_alarmSeen) {
        m_alarmSeen = true;
        ++m_figures.unexpectedAlarms;
    }
    if (now >= m_disconnectAt) {
        // Disconnect in the middle of the fault: the episode ends here.
        m_phase = Phase::Normal;
        // A disconnect before the limit is not counted against the alarm, which was not due yet.
        if (failsEveryRead(m_fault) && !m_alarmSeen && since(m_faultStart) > m_options.lostConnect + 1.0)
            ++m_figures.silences; // should have shown by now
        disconnectAndReconnect(true);
        m_quietSince = Clock::now() + std::chrono::seconds(2);
        enterNormal();
        return;
    }
    if (now >= m_phaseEnd)
        endFault();
}

void SoakDriver::endFault() {
    if (failsEveryRead(m_fault) && !m_alarmSeen)
        ++m_figures.silences; // lasted past the limit without the alarm
    // Looked at before the fault is lifted, since the alarm may clear soon after that and its
    // clearing time would go unmeasured.
    m_alarmAtResumption = alarmShown();
    resolveFault();
    m_resumedAt = Clock::now();
    m_phase = Phase::Resuming;
    m_phaseEnd = m_resumedAt + std::chrono::seconds(8);
}

// Brings the device back to normal answers. After an unplug that means a new simulator, unless one
// is already running; otherwise the fault is cleared in the running one.
void SoakDriver::resolveFault() {
    if (m_fault == Fault::Unplug) {
        if (!m_sim)
            startSimulator();
    } else if (m_sim->command("fault clear") != "ok") {
        std::fprintf(stderr, "soak: the simulator refused \"fault clear\"\n");
    }
}

void SoakDriver::watchResumption() {
    const bool shown = alarmShown();
    const bool reading = m_snapshot.linkState.load() == kLinkReadOk;
    // With no alarm showing when the fault ended there is nothing to clear, and a good read is
    // enough.
    const bool cleared = !m_alarmAtResumption || !shown;
    if (cleared && reading) {
        if (m_alarmAtResumption) {
            const double delay = since(m_resumedAt);
            ++m_figures.resumptions;
            m_figures.clearedInTime += delay <= kClearLimitSeconds ? 1 : 0;
            m_figures.longestClearDelay = std::max(m_figures.longestClearDelay, delay);
        }
        // A dropped connection can be reopened at once, so its recovery counts from the fault. An
        // unplugged device cannot be found before it returns, so there the count starts at the
        // resumption.
        if ((m_fault == Fault::Drop || m_fault == Fault::Unplug) && !m_linkBack)
            linkCameBack(m_fault == Fault::Drop ? m_faultStart : m_resumedAt);
        m_quietSince = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(kGraceSeconds));
        enterNormal();
        return;
    }
    // After 8 s the episode is given up. A resumption without a matching clear in time, or a loss
    // without a link coming back, leaves the difference in the figures.
    if (Clock::now() >= m_phaseEnd) {
        // Never came back: counted by the figures that did not grow; disconnect and go on.
        if (m_alarmAtResumption)
            ++m_figures.resumptions;
        if ((m_fault == Fault::Drop || m_fault == Fault::Unplug) && !m_linkBack)
            ++m_figures.linkLosses;
        disconnectAndReconnect(false);
        m_quietSince = Clock::now() + std::chrono::seconds(2);
        enterNormal();
    }
}

// The count for the current session, 0 when it has no recovery object; totals over sessions are
// added up at the disconnects.
unsigned SoakDriver::reopens() const {
    const CLinkRecovery* recovery = m_dashboard->session().linkRecovery();
    return recovery ? recovery->reopenCount() : 0;
}

// Callers test m_linkBack first, so a loss is counted once even though the link is looked at in
// both the Faulty and the Resuming phase.
void SoakDriver::linkCameBack(Clock::time_point lostAt) {
    m_linkBack = true;
    ++m_figures.linkLosses;
    ++m_figures.linkBackAfterLoss;
    m_figures.longestRecovery = std::max(m_figures.longestRecovery, since(lostAt));
}

// Kept apart from the idle samples, because an open session and its logger need memory and threads
// of their own.
void SoakDriver::sampleConnected() {
    m_figures.connectedSamples.push_back(currentProcessStats());
}
