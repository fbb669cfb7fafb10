/*
 * Brings the link to a device up and takes it down again: port, identity check, acquisition
 * thread, then the display and logging hooks. A connect that fails on the way and a normal
 * disconnect both end in the same stop sequence, which ends the threads before it closes the port
 * and clears the snapshot. Requests pass through the counting wrapper, and those the session
 * issues itself also through a check of the stop flag. Sessions can share one link, which a count
 * of users keeps open until the last one leaves.
 */
#include "session/session.h"

#include "core/language.h"
#include "core/port_name.h"
#include "core/settings.h"
#include "session/acquisition.h"
#include "session/device_request.h"
#include "session/link_recovery.h"
#include "session/worker_handshake.h"
#include "vxio.h"

#include <string>

namespace {

// Device registers.
constexpr unsigned kRegIdentity = 0; // type, then firmware version
constexpr unsigned kRegRelayCommand = 220;
constexpr unsigned kRegAlarmReset = 221;
constexpr int kRelayOnValue = 2;
constexpr int kRelayOffValue = 0;
constexpr int kAlarmResetValue = 1;

constexpr std::uint32_t kSupportedType = 5;
constexpr std::uint32_t kMinFirmware = 10;
constexpr std::uint32_t kMaxFirmware = 19;
constexpr int kIdentifyPasses = 5;

// Replaces the first %s only; a text without one comes back unchanged.
QString withAddress(QString text, const QString& address) {
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at >= 0)
        text.replace(at, 2, address);
    return text;
}

unsigned settingU(const std::atomic<int>& v) {
    return unsigned(v.load(std::memory_order_relaxed));
}

// Sessions connected on a shared link; connect and disconnect run on the owning thread only.
int& sharedLinkUsers() {
    static int users = 0;
    return users;
}

} // namespace

// Bit 1 of the status word tells that the relay is on. With a low word of 1 and status 2 the first
// flag is false and the second true; a low word of 0 makes both false. The third flag depends on
// the high word alone.
RemoteControl remoteControl(std::uint32_t pDUd, std::uint32_t status) {
    const bool remoteSwitchingAllowed = lowWord(pDUd) != 0;
    const bool relayOn = (status & 0x2u) != 0;
    return RemoteControl{remoteSwitchingAllowed && !relayOn, remoteSwitchingAllowed && relayOn,
                         highWord(pDUd) != 0};
}

RemoteControl remoteControl(const CSnapshot& snapshot) {
    return remoteControl(snapshot.value(P_dUd), snapshot.value(STATUS));
}

// m_io is built from m_linkStats, so the class must declare m_linkStats first.
CSession::CSession(CSettings& settings, CSnapshot& snapshot, ISessionUi& ui)
    : m_settings(settings), m_snapshot(snapshot), m_ui(ui),
      m_io(m_linkStats.counting(DeviceIo::library(), MODBUS_GetDeviceError)), m_linkLoss(settings) {}

// Unlike stopSequence() this calls no hooks and shows nothing. The acquisition ends first, since
// its thread uses the link and writes the snapshot.
CSession::~CSession() {
    stopAcquisition();
    if (m_connected) {
        closeLink();
        clearSnapshot();
    }
}

void CSession::setHooks(SessionHooks hooks) {
    m_hooks = std::move(hooks);
}
void CSession::setTimings(const SessionTimings& timings) {
    m_timings = timings;
}
void CSession::setDeviceIo(DeviceIo io) {
    // Wrapped again so that requests through the new functions are still counted. A running
    // acquisition keeps the read function it copied at its start.
    m_io = m_linkStats.counting(std::move(io), MODBUS_GetDeviceError);
}

void CSession::pause(std::chrono::milliseconds duration) {
    if (duration.count() > 0)
        m_ui.pause(duration);
}

bool CSession::stopAsked() const {
    return m_stopFlag && m_stopFlag->load();
}

// The session's requests, refused without being sent once a stop is asked.
DeviceIo CSession::untilStopAsked() const {
    // The flag is tested at each call, so a stop also takes effect between the retries of one
    // request. A refused request never reaches m_io and so does not show up in the link
    // statistics.
    return DeviceIo{
        [this](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            return stopAsked() ? IO_ERR_NOT_OPEN : m_io.read03(unit, reg, count, data, size);
        },
        [this](unsigned unit, unsigned reg, int* value) {
            return stopAsked() ? IO_ERR_NOT_OPEN : m_io.write06(unit, reg, value);
        },
    };
}

bool CSession::tcpLinkConfigured() const {
    return m_settings.com_name() == QLatin1String(kTcpLinkName);
}

void CSession::toggle() {
    if (m_connected)
        disconnect();
    else
        connect();
}

bool CSession::connect() {
    if (m_connected)
        return true;
    m_ui.showProgress(S(Str::LinkCaption));
    m_ui.setProgressText(QString());
    // Restarted before the port opens, so the identity requests belong to the new connection's
    // counts.
    m_linkStats.restart();

    DLL_SetIOMode(settingU(m_settings.modbus_mode));
    DLL_SetIOTimeout(settingU(m_settings.modbus_timeout));
    // Kept for the whole connection: closeLink() must close the kind of link that was opened, even
    // if the setting has changed since.
    m_tcpLink = tcpLinkConfigured();
    if (!openLink()) {
        stopSequence();
        return false;
    }

    m_ui.setProgressText(S(Str::FindingDevice));
    pause(m_timings.stepPause);
    // A stop makes identify() fail as well, but that is not an error to show.
    if (!identify()) {
        if (!stopAsked())
            m_ui.showError(S(Str::IdentifyFailed));
        stopSequence();
        return false;
    }
    // The stop may also come during the last good answer; no thread is started then.
    if (stopAsked()) {
        stopSequence();
        return false;
    }

    bool workersRunning = startAcquisition();
    if (workersRunning && m_hooks.startDisplay)
        workersRunning = m_hooks.startDisplay();
    if (workersRunning && m_settings.db_bEnable.load() == 1 && m_hooks.startLogging) {
        // Set before the call, so that a logger which fails to start is still stopped by
        // stopSequence().
        m_loggingStarted = true;
        workersRunning = m_hooks.startLogging();
    }
    if (!workersRunning) {
        m_ui.showError(S(Str::ThreadStartFailed));
        stopSequence();
        return false;
    }

    m_connected = true;
    if (m_hooks.onConnected)
        m_hooks.onConnected();
    m_ui.closeProgress();
    return true;
}

void CSession::disconnect() {
    if (!m_connected)
        return;
    m_ui.showProgress(S(Str::LinkCaption));
    m_ui.setProgressText(QString());
    stopSequence();
}

bool CSession::openLink() {
    m_ui.setProgressText(S(Str::OpeningPort));
    pause(m_timings.stepPause);
    if (stopAsked())
        return false; // nothing opened: the stop sequence finds the idle state
    // Joins the link only if another session holds it and it is really open; otherwise this
    // session opens it itself and is then counted as a user.
    if (m_linkShared && sharedLinkUsers() > 0 && (m_tcpLink ? TCP_IsOpen() : COM_IsOpen())) {
        ++sharedLinkUsers();
        m_holdsSharedLink = true;
        return true;
    }
    if (!openOwnLink())
        return false;
    if (m_linkShared) {
        ++sharedLinkUsers();
        m_holdsSharedLink = true;
    }
    return true;
}

bool CSession::openOwnLink() {
    // A port still open is closed first, so the settings of this connect apply.
    if (m_tcpLink) {
        if (TCP_IsOpen())
            TCP_Close();
        const QString address = m_settings.tcp_adr();
        const std::u16string text = address.toStdU16String();
        if (TCP_Open(text.c_str(), settingU(m_settings.tcp_port)) != 0) {
            m_ui.showError(withAddress(S(Str::TcpConnectFailed), address));
            return false;
        }
        return true;
    }
    if (COM_IsOpen())
        COM_Close();
    const std::u16string name = m_settings.com_name().toStdU16String();
    if (COM_Open(name.c_str()) != 0) {
        m_ui.showError(S(Str::ComPortOpenFailed), SessionError::SerialPortNotOpened);
        return false;
    }
    // On failure the port is already open; the stop sequence that follows in connect() is what
    // closes it.
    if (COM_Setup(settingU(m_settings.com_speed), settingU(m_settings.com_bits),
                  settingU(m_settings.com_parity), settingU(m_settings.com_stop)) != 0) {
        m_ui.showError(S(Str::ComPortSetupFailed));
        return false;
    }
    return true;
}

bool CSession::identify() {
    // A pass ends with the first whole answer; an unsupported one is not asked again in the same pass.
    const DeviceIo io = untilStopAsked();
    // Up to five passes, each with the retries of readRegisters(). No answer, or a type other than
    // 5 or firmware outside 10 to 19, leads to the next pass.
    for (int pass = 0; pass < kIdentifyPasses && !stopAsked(); ++pass) {
        const auto answer =
            readRegisters(io, RequestTarget::fromSettings(m_settings), kRegIdentity, 2, [this] {
                if (!stopAsked())
                    pause(m_timings.identifyRetryPause);
            });
        if (!answer)
            continue;
        const std::uint32_t type = answer->word(0);
        const std::uint32_t firmware = answer->word(1);
        if (type == kSupportedType && firmware >= kMinFirmware && firmware <= kMaxFirmware) {
            // Stored only for a supported device, so both words stay 0 after a failed
            // identification.
            m_snapshot.deviceType.store(type);
            m_snapshot.firmware.store(firmware);
            return true;
        }
    }
    return false;
}

bool CSession::startAcquisition() {
    // Reset before the thread starts, or a 1 left from an earlier run would pass for the new
    // thread being alive.
    m_snapshot.acquisitionRunning.store(0);
    // The acquisition thread sees a link fail first, so it is the one that reopens it.
    m_recovery = std::make_unique<CLinkRecovery>(LinkEndpoint::fromSettings(m_settings, m_tcpLink),
                                                 LinkCalls::library(m_tcpLink));
    // Inside the recovery's wrap: a reopen made before a read is counted, its time is not the read's.
    ReadFn read = [this, read = m_io.read03](unsigned unit, unsigned reg, unsigned count, unsigned char* data,
                                             unsigned size) {
        m_linkStats.noteReopens(m_recovery->reopenCount());
        return read(unit, reg, count, data, size);
    };
    // The replacement wraps the counting read and is itself wrapped by the recovery, so a read it
    // answers without calling on is not counted.
    if (m_acquisitionRead)
        read = m_acquisitionRead(std::move(read));
    m_acquisition = std::make_unique<CAcquisition>(m_snapshot, m_settings, m_recovery->wrap(std::move(read)),
                                                   m_timings.passInterval);
    if (!m_acquisition->start())
        return false;
    return waitUntilAlive(m_snapshot.acquisitionRunning, m_timings.workerStartWait);
}

// The order matters: the acquisition's read function uses m_recovery, so the thread has to be gone
// before the recovery is destroyed. Does nothing harmful when neither was created, as after a
// failed open.
void CSession::stopAcquisition() {
    if (m_acquisition) {
        m_acquisition->stop();
        m_acquisition.reset();
    }
    m_recovery.reset();
}

// With two sessions on the link, the first to leave takes the count from 2 to 1 and returns; the
// second takes it to 0 and closes the port. The held flag is cleared first, so one session gives
// up its place only once.
void CSession::closeLink() {
    if (m_holdsSharedLink) {
        m_holdsSharedLink = false;
        if (--sharedLinkUsers() > 0)
            return; // the other units still use it
    } else if (m_linkShared && sharedLinkUsers() > 0) {
        return; // a connect given up before it joined: the link is the other units'
    }
    if (m_tcpLink)
        TCP_Close();
    else
        COM_Close();
}

// The idle look of the snapshot, once no thread writes it any more.
void CSession::clearSnapshot() {
    m_snapshot.acquisitionRunning.store(0);
    m_snapshot.linkState.store(kLinkNotConnected);
    // clear() covers the values, failure counts and read flags but not the connection words, which
    // is why those are set one by one here.
    m_snapshot.clear();
    m_snapshot.pollRate.store(0.0f);
    m_snapshot.deviceType.store(0);
    m_snapshot.firmware.store(0);
}

// Also runs after a connect that got only part of the way, so each step copes with something that
// was never started.
void CSession::stopSequence() {
    m_ui.setProgressText(S(Str::ClosingPort));
    pause(m_timings.stepPause);

    // Every thread that issues requests or reads the snapshot ends before the link closes.
    if (m_hooks.closeParameterEditor)
        m_hooks.closeParameterEditor();
    if (m_hooks.stopDisplay)
        m_hooks.stopDisplay();
    // Either condition is enough: logging may have been switched off in the settings since it was
    // started.
    if ((m_loggingStarted || m_settings.db_bEnable.load() == 1) && m_hooks.stopLogging)
        m_hooks.stopLogging();
    m_loggingStarted = false;
    stopAcquisition();
    pause(m_timings.stopSettle);

    m_linkLoss.reset();
    closeLink();

    m_connected = false;
    // Only after the threads have ended, or a late read could write a value back into the cleared
    // snapshot.
    clearSnapshot();
    if (m_hooks.onDisconnected)
        m_hooks.onDisconnected();
    m_ui.closeProgress();
}

// Nothing is sent unless the user agrees. The request target is read from the settings after the
// answer, and a stop asked by then makes the write fail unsent and gives Failed.
CommandResult CSession::command(Str::Id question, unsigned reg, int value, Str::Id failure) {
    if (!m_ui.confirm(S(question)))
        return CommandResult::Refused;
    if (writeRegister(untilStopAsked(), RequestTarget::fromSettings(m_settings), reg, value))
        return CommandResult::Confirmed;
    m_ui.showError(S(failure));
    return CommandResult::Failed;
}

CommandResult CSession::relayOn() {
    return command(Str::RelayOnQuestion, kRegRelayCommand, kRelayOnValue, Str::RelayOnFailed);
}

CommandResult CSession::relayOff() {
    return command(Str::RelayOffQuestion, kRegRelayCommand, kRelayOffValue, Str::RelayOffFailed);
}

CommandResult CSession::resetAlarms() {
    return command(Str::AlarmResetQuestion, kRegAlarmReset, kAlarmResetValue, Str::AlarmResetFailed);
}
