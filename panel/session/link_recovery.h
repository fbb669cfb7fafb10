#pragma once
// Reopening a link that went away while connected. A TCP link closes itself when a send fails (the peer
// reset or closed the connection); a serial port whose device vanished (USB adapter unplugged) fails
// every request at once. Operators expect the panel to come back by itself once the device can be
// reached again, without pressing Disconnect and Connect.
//
// The acquisition thread is the only one that reopens: its read function is wrapped so that a lost link
// is noticed from the results it sees and reopened between two of its reads. The link-lost alarm needs
// nothing from here: reads fail while the link is down, and the first good read after a reopen ends it.
//
// The I/O library's open and close calls take no lock and must not run during another thread's request.
// So every request the program makes holds the link guard shared (DeviceIo::library() requests, see
// guardedByLink), and a close or reopen holds it exclusively. The guard serves its waiters in arrival
// order, as the library's bus lock does: a relay command waits for the reopen in progress, never for
// requests that came after it, and a reopen is not held off by a stream of requests.
#include "session/device_io.h"
#include "session/fair_shared_mutex.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class CSettings;

// Held shared by every device request, exclusively while a link is closed or opened under a connection.
CFairSharedMutex& linkGuard();

// The same requests, each holding the link guard shared for its whole duration.
DeviceIo guardedByLink(DeviceIo io);

// Where the connection's link leads, taken from the settings when the connection is made.
struct LinkEndpoint {
    bool tcp = false;
    QString tcpAddress;
    unsigned tcpPort = 0;
    QString portName;
    unsigned speed = 0, bits = 0, parity = 0, stop = 0;

    static LinkEndpoint fromSettings(const CSettings& settings, bool tcp);
};

// The I/O library's link calls for one endpoint; unit tests replace them.
struct LinkCalls {
    std::function<bool()> isOpen;                  // TCP_IsOpen / COM_IsOpen
    std::function<bool(const LinkEndpoint&)> open; // TCP_Open, or COM_Open + COM_Setup; true when usable
    std::function<void()> close;                   // TCP_Close / COM_Close

    static LinkCalls library(bool tcp);
};

class CLinkRecovery {
  public:
    using Clock = std::chrono::steady_clock;
    using ReadFn = decltype(DeviceIo::read03);

    // A TCP reconnect costs the peer a connection: at most one attempt per second. Opening a serial
    // port that is not there fails at once, so the port is looked for more often.
    static constexpr std::chrono::milliseconds kTcpRetryInterval{1000};
    static constexpr std::chrono::milliseconds kSerialRetryInterval{250};
    // Consecutive port failures (IO_ERR_IO) after which a serial device counts as gone.
    static constexpr unsigned kSerialVanishedAfter = 5;
    // How long a reopen waits for other threads' requests to finish before it tries again later.
    static constexpr std::chrono::milliseconds kGuardWait{200};

    CLinkRecovery(LinkEndpoint endpoint, LinkCalls calls,
                  std::function<Clock::time_point()> now = Clock::now);

    // The acquisition loop's read function with the recovery in front of and behind every read.
    ReadFn wrap(ReadFn read);

    // Before a read: a lost link is reopened when the last attempt is long enough ago.
    void beforeRead();
    // After a read: notes what the result says about the link.
    void afterRead(int result);

    bool linkDown() const { return m_down.load(std::memory_order_relaxed); }
    // Successful reopens since construction (the soak program prints them).
    unsigned reopenCount() const { return m_reopens.load(std::memory_order_relaxed); }

  private:
    bool retryDue(Clock::time_point now) const;
    void closeVanishedPort();

    LinkEndpoint m_endpoint;
    LinkCalls m_calls;
    std::function<Clock::time_point()> m_now;
    std::atomic<bool> m_down{false};                // closed by the library or by us, not reopened yet
    std::optional<Clock::time_point> m_lastAttempt; // of any reopen, successful or not
    unsigned m_portFailures = 0;                    // consecutive IO_ERR_IO results on a serial port
    std::atomic<unsigned> m_reopens{0};
};
