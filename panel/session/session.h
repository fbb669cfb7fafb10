#pragma once
// The connection to one device: opening the configured link, identifying the device, running the
// acquisition thread that keeps the snapshot current, the ordered stop sequence, and the three device
// commands. The main window owns a CSession, but it runs without any window: everything it shows goes
// through ISessionUi, and the other workers are plugged in through SessionHooks.
//
// All public functions run on the thread that owns the session (the GUI thread) and block it until
// they end; every device request they make is bounded by the I/O time-out.
#include "core/strings/string_id.h"
#include "session/device_io.h"
#include "session/link_loss.h"
#include "session/link_stats.h"
#include "session/poll_table.h"
#include "session/session_ui.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class CSettings;
class CAcquisition;
class CLinkRecovery;

// Start and stop of the workers that other parts of the program own. Empty functions are skipped.
// A start returns true when its worker runs (its own start handshake passed). The stop sequence also
// runs after a failed connect, so a stop must be harmless when its worker never started.
struct SessionHooks {
    std::function<bool()> startDisplay;         // the dashboard refresh timer
    std::function<void()> stopDisplay;          // returns once no refresh can run any more
    std::function<bool()> startLogging;         // called only when db_bEnable is 1
    std::function<void()> stopLogging;          // returns after the closing row is written
    std::function<void()> closeParameterEditor; // ends the editor without its questions, waits for it
    std::function<void()> onConnected;          // buttons, charts: the connected look
    std::function<void()> onDisconnected;       // buttons, charts, alarm list, one refresh: the idle look
};

// The fixed pauses of connecting and disconnecting. Tests shorten them.
struct SessionTimings {
    std::chrono::milliseconds stepPause{500};        // before opening, identifying and closing
    std::chrono::milliseconds identifyRetryPause{4}; // after a failed identification read
    std::chrono::milliseconds workerStartWait{200};  // start handshake of the acquisition thread
    std::chrono::milliseconds stopSettle{100};       // after the last requesting thread ended
    // Zero: the acquisition thread reads continuously (the dashboard). Above zero: it reads the whole
    // poll table once per interval (programs that show or store the values once a period).
    std::chrono::milliseconds passInterval{0};
};

// Whether the remote relay buttons can be used and the remote-switch icon is shown.
struct RemoteControl {
    bool onEnabled;
    bool offEnabled;
    bool switchIconVisible;
    bool operator==(const RemoteControl&) const = default;
};

// From the device's parameters dUd (low word of P_dUd) and dUc (high word) and the load-relay bit
// (bit 1) of STATUS.
RemoteControl remoteControl(std::uint32_t pDUd, std::uint32_t status);
RemoteControl remoteControl(const CSnapshot& snapshot);

// Outcome of a device command.
enum class CommandResult {
    Refused,   // the user did not confirm; nothing was sent
    Confirmed, // the device confirmed the write
    Failed,    // no confirmation within the attempt budget; the failure message was shown
};

class CSession {
  public:
    CSession(CSettings& settings, CSnapshot& snapshot, ISessionUi& ui);
    // Ends a running connection quietly (threads stopped, link closed, snapshot cleared) without
    // calling the UI or the hooks, which may already be gone. Call disconnect() first for the full
    // sequence.
    ~CSession();

    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    void setHooks(SessionHooks hooks);
    void setTimings(const SessionTimings& timings);
    void setDeviceIo(DeviceIo io);
    // Set before connect(): the acquisition thread's reads go through `wrap`, which is given the
    // session's own (counted) read at every connect. Empty: they go to that read directly.
    using ReadFn = decltype(DeviceIo::read03);
    void setAcquisitionRead(std::function<ReadFn(ReadFn)> wrap) { m_acquisitionRead = std::move(wrap); }
    // Several sessions for several units on one link (a serial line shared by relays at different
    // addresses): the first connect opens the link, the others use it, the last disconnect closes it.
    // Their requests take turns in the I/O library.
    void setLinkShared(bool shared) { m_linkShared = shared; }
    // Once `*flag` is true, connecting gives up: the request in flight ends, but no retry, pass or step
    // follows, and the stop sequence leaves the session idle without a failure message. Device commands
    // make no further attempt either. The flag may be set from a signal handler while the GUI thread
    // waits in a request. Null: never.
    void setStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }

    // The connect/disconnect command: connects when idle, disconnects when connected.
    void toggle();
    // Connects when idle; true when connected afterwards. Failures are reported through the UI and
    // leave the session idle.
    bool connect();
    // Disconnects when connected.
    void disconnect();
    bool connected() const { return m_connected; }

    // While connected: reopens the link when it went away by itself (a TCP peer that closed, a serial
    // device that vanished). Null while idle.
    const CLinkRecovery* linkRecovery() const { return m_recovery.get(); }

    // The link-loss rule driven by the main window's one-second tick; the stop sequence resets it.
    CLinkLoss& linkLoss() { return m_linkLoss; }

    // What the session's requests brought back since the last connect began; readable from any thread,
    // and still after the disconnect.
    const CLinkStats& linkStats() const { return m_linkStats; }

    // Device commands: a question, then up to modbus_responce writes, then a message on failure.
    CommandResult relayOn();
    CommandResult relayOff();
    CommandResult resetAlarms();

    // Reads registers 0 and 1 until a supported device answers: up to 5 passes of modbus_responce
    // attempts, where only an answer holding both registers ends a pass. Stores device type and firmware
    // in the snapshot and returns true when accepted.
    bool identify();

  private:
    bool stopAsked() const;
    DeviceIo untilStopAsked() const;
    bool openLink();
    bool openOwnLink();
    bool startAcquisition();
    void stopSequence();
    void stopAcquisition();
    void closeLink();
    void clearSnapshot();
    void pause(std::chrono::milliseconds duration);
    bool tcpLinkConfigured() const;
    CommandResult command(Str::Id question, unsigned reg, int value, Str::Id failure);

    CSettings& m_settings;
    CSnapshot& m_snapshot;
    ISessionUi& m_ui;
    SessionHooks m_hooks;
    SessionTimings m_timings;
    CLinkStats m_linkStats;
    DeviceIo m_io; // counted by m_linkStats
    std::function<ReadFn(ReadFn)> m_acquisitionRead;
    CLinkLoss m_linkLoss;
    std::unique_ptr<CLinkRecovery> m_recovery; // used by the acquisition thread, so it outlives it
    std::unique_ptr<CAcquisition> m_acquisition;
    bool m_connected = false;
    bool m_loggingStarted = false;
    bool m_tcpLink = false; // kind of the link opened by the current connection
    bool m_linkShared = false;
    bool m_holdsSharedLink = false; // counted among the shared link's users
    const std::atomic<bool>* m_stopFlag = nullptr;
};
