/*
 * Keeps device requests apart from closing and reopening their link, and brings a lost link back
 * between reads. guardedByLink makes each request hold linkGuard shared, while CLinkRecovery takes
 * it exclusively to open or close. The function from wrap runs beforeRead, the read, then
 * afterRead: afterRead counts serial port failures and closes a vanished port, beforeRead notices
 * a closed TCP link and reopens whichever kind is down.
 */
#include "session/link_recovery.h"

#include "core/settings.h"
#include "vxio.h"

#include <mutex>
#include <shared_mutex>
#include <string>

CFairSharedMutex& linkGuard() {
    static CFairSharedMutex guard;
    return guard;
}

DeviceIo guardedByLink(DeviceIo io) {
    return DeviceIo{
        [read = std::move(io.read03)](unsigned unit, unsigned reg, unsigned count, unsigned char* data,
                                      unsigned size) {
            // Held for one request and released on return, so a waiting reopen can get in between
            // a caller's retries.
            std::shared_lock lock(linkGuard());
            return read(unit, reg, count, data, size);
        },
        [write = std::move(io.write06)](unsigned unit, unsigned reg, int* value) {
            std::shared_lock lock(linkGuard());
            return write(unit, reg, value);
        },
    };
}

LinkEndpoint LinkEndpoint::fromSettings(const CSettings& settings, bool tcp) {
    LinkEndpoint e;
    e.tcp = tcp;
    e.tcpAddress = settings.tcp_adr();
    e.tcpPort = unsigned(settings.tcp_port.load());
    e.portName = settings.com_name();
    e.speed = unsigned(settings.com_speed.load());
    e.bits = unsigned(settings.com_bits.load());
    e.parity = unsigned(settings.com_parity.load());
    e.stop = unsigned(settings.com_stop.load());
    return e;
}

LinkCalls LinkCalls::library(bool tcp) {
    if (tcp)
        return LinkCalls{
            [] { return TCP_IsOpen() != 0; },
            [](const LinkEndpoint& e) {
                // The named string keeps the buffer behind c_str() alive during the call.
                const std::u16string address = e.tcpAddress.toStdU16String();
                return TCP_Open(address.c_str(), e.tcpPort) == IO_OK;
            },
            [] { TCP_Close(); },
        };
    return LinkCalls{
        [] { return COM_IsOpen() != 0; },
        [](const LinkEndpoint& e) {
            const std::u16string name = e.portName.toStdU16String();
            if (COM_Open(name.c_str()) != IO_OK)
                return false;
            if (COM_Setup(e.speed, e.bits, e.parity, e.stop) == IO_OK)
                return true;
            // A port that opened but refused its setup is closed again, so the next attempt does
            // not start with it still open.
            COM_Close();
            return false;
        },
        [] { COM_Close(); },
    };
}

CLinkRecovery::CLinkRecovery(LinkEndpoint endpoint, LinkCalls calls, std::function<Clock::time_point()> now)
    : m_endpoint(std::move(endpoint)), m_calls(std::move(calls)), m_now(std::move(now)) {}

CLinkRecovery::ReadFn CLinkRecovery::wrap(ReadFn read) {
    // The returned function captures this, so the CLinkRecovery object must outlive it and stay at
    // its address.
    return [this, read = std::move(read)](unsigned unit, unsigned reg, unsigned count, unsigned char* data,
                                          unsigned size) {
        // The caller must not hold linkGuard here: beforeRead may want it exclusively, and the
        // thread's own shared hold would make that wait run out.
        beforeRead();
        const int result = read(unit, reg, count, data, size);
        afterRead(result);
        return result;
    };
}

bool CLinkRecovery::retryDue(Clock::time_point now) const {
    const auto interval = m_endpoint.tcp ? kTcpRetryInterval : kSerialRetryInterval;
    // The first attempt is due at once. For a serial port last tried at 1000 ms, 1249 is too early
    // and 1250 is due.
    return !m_lastAttempt || now - *m_lastAttempt >= interval;
}

void CLinkRecovery::beforeRead() {
    // A TCP link closes itself inside the library when a send fails.
    if (!m_down && m_endpoint.tcp && !m_calls.isOpen())
        m_down = true;
    if (!m_down)
        return;
    const Clock::time_point now = m_now();
    if (!retryDue(now))
        return;
    std::unique_lock lock(linkGuard(), std::defer_lock);
    if (!lock.try_lock_for(kGuardWait))
        return; // another thread's request is still running: try again at a later read
    // Noted only once the guard is held: a wait that ran out costs no retry interval, a failed
    // open does.
    m_lastAttempt = now;
    if (!m_calls.open(m_endpoint))
        return;
    m_down = false;
    m_portFailures = 0;
    m_reopens.fetch_add(1, std::memory_order_relaxed);
}

void CLinkRecovery::afterRead(int result) {
    // A lost TCP link is noticed in beforeRead instead, and a link already down has no port
    // failures left to count.
    if (m_endpoint.tcp || m_down)
        return;
    // Only the port itself failing counts; time-outs and bad frames are the device's business.
    if (result != IO_ERR_IO) {
        m_portFailures = 0;
        return;
    }
    // Four port failures followed by a time-out start again from 0; five in a row close the port.
    // If the guard is busy, the count stays at 5 or more, so the next failure tries the close
    // again.
    if (++m_portFailures >= kSerialVanishedAfter)
        closeVanishedPort();
}

void CLinkRecovery::closeVanishedPort() {
    std::unique_lock lock(linkGuard(), std::defer_lock);
    if (!lock.try_lock_for(kGuardWait))
        return; // the next failed read tries again
    m_calls.close();
    // m_lastAttempt is left alone, so the next read may reopen at once if the last attempt is old
    // enough.
    m_down = true;
    m_portFailures = 0;
}
