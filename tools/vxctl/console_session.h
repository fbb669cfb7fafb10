#pragma once
// The panel's connection session run from the command line: the same connect (link, identification,
// acquisition thread) and the same stop sequence, reporting on the terminal.
#include "console.h"
#include "poll_table.h"
#include "session.h"

#include <atomic>
#include <chrono>
#include <memory>

class CSettings;

class ConsoleSession {
  public:
    ConsoleSession(CSettings& settings, bool verbose, bool yes);
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Set before connect(): the workers of the command (the logging thread).
    void setHooks(SessionHooks hooks) { m_session.setHooks(std::move(hooks)); }

    // Checks the I/O library's version, then connects; failures are reported on standard error.
    bool connect();
    void disconnect() { m_session.disconnect(); }

    // Waits until the acquisition thread has been through the whole poll table once, so that what is
    // shown is the device's and not the zeros of a fresh snapshot. False when a stop signal came first.
    bool waitForFirstPass();

    CSnapshot& snapshot() { return m_snapshot; }
    std::uint32_t firmware() const { return m_snapshot.firmware.load(); }

  private:
    CSnapshot m_snapshot;
    ConsoleUi m_ui;
    CSession m_session;
    // Set when the last entry of the poll table has been requested: the first pass is then complete.
    std::shared_ptr<std::atomic<bool>> m_firstPassDone = std::make_shared<std::atomic<bool>>(false);
};
