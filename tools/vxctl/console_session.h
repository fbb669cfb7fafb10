#pragma once
// The panel's connection session run from the command line: the same connect (link, identification,
// acquisition thread) and the same stop sequence, reporting on the terminal.
#include "block_reads.h"
#include "console.h"
#include "session/poll_table.h"
#include "session/session.h"

#include <atomic>
#include <chrono>
#include <memory>

class CSettings;

class ConsoleSession {
  public:
    // A zero pass interval reads continuously, as the panel does; above zero the whole poll table is read
    // once per interval.
    ConsoleSession(CSettings& settings, bool verbose, bool yes,
                   std::chrono::milliseconds passInterval = std::chrono::milliseconds(0));
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Set before connect(): several units on one link (see CSession::setLinkShared).
    void setLinkShared(bool shared) { m_session.setLinkShared(shared); }
    // Before every line it writes ("[LABEL] ").
    void setMessagePrefix(const QString& prefix) { m_ui.setPrefix(prefix); }
    // Set before connect(): false reads every poll entry with a request of its own, as the panel does;
    // true (the default) reads neighbouring entries in one request (see block_reads.h).
    void setBlockReads(bool on) { m_blockReads = on; }
    // Set before connect(): the workers of the command (the logging thread).
    void setHooks(SessionHooks hooks) { m_session.setHooks(std::move(hooks)); }

    // Checks the I/O library's version, then connects; failures are reported on standard error.
    bool connect();
    void disconnect() { m_session.disconnect(); }

    // Waits until the acquisition thread has been through the whole poll table `passes` times since the
    // connect, so that what is shown is the device's and not the zeros of a fresh snapshot or the values
    // of a pass already shown. False when a stop signal came first.
    bool waitForPasses(std::uint64_t passes);
    bool waitForFirstPass() { return waitForPasses(1); }
    std::uint64_t passesDone() const { return m_passesDone->load(); }

    CSnapshot& snapshot() { return m_snapshot; }
    const CLinkStats& linkStats() const { return m_session.linkStats(); }
    std::uint32_t firmware() const { return m_snapshot.firmware.load(); }

  private:
    // How many registers one block may hold on the configured link.
    unsigned blockLimit() const;

    CSettings& m_settings;
    CSnapshot m_snapshot;
    ConsoleUi m_ui;
    CSession m_session;
    // Counts the acquisition loop's reads of the poll table's last entry: each ends a pass.
    std::shared_ptr<std::atomic<std::uint64_t>> m_passesDone =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_blockReads = true;
    // Used by the acquisition thread alone; kept over reconnects, so that a refusal is remembered.
    std::shared_ptr<BlockReader> m_blocks = std::make_shared<BlockReader>();
};
