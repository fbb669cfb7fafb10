#pragma once
// A session wired to a simulator: settings pointing at it, a UI that records what it is asked to show,
// and request counters around the I/O library's calls.
#include "core/settings.h"
#include "session/poll_table.h"
#include "session/session.h"
#include "sim_process.h"
#include "wait_until.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace sessiontest {

using namespace std::chrono_literals;

class RecordingUi : public ISessionUi {
  public:
    void showProgress(const QString& caption) override;
    void setProgressText(const QString& text) override;
    void closeProgress() override;
    void showError(const QString& text, SessionError kind) override;
    bool confirm(const QString& question) override;

    bool answerYes = true;
    std::vector<QString> progressTexts;
    std::vector<QString> errors;
    std::vector<SessionError> errorKinds;
    std::vector<QString> questions;
    int progressShown = 0;
    int progressClosed = 0;
};

// Counts the requests the session makes, per register, while passing them on to the I/O library.
class CountingIo {
  public:
    DeviceIo io();
    int reads() const { return m_reads.load(); }
    int writes() const { return m_writes.load(); }
    int readsOf(unsigned reg) const { return reg < m_readsOf.size() ? m_readsOf[reg].load() : 0; }
    void reset();

  private:
    std::atomic<int> m_reads{0};
    std::atomic<int> m_writes{0};
    std::array<std::atomic<int>, 512> m_readsOf{};
};

class SessionRig {
  public:
    explicit SessionRig(vxtest::SimOptions options = {});
    ~SessionRig();

    vxtest::SimProcess& sim() { return *m_sim; }
    void killSimulator() { m_sim.reset(); }

    CSettings settings;
    CSnapshot snapshot;
    RecordingUi ui;
    CountingIo counter;
    std::unique_ptr<CSession> session;

  private:
    std::unique_ptr<vxtest::SimProcess> m_sim;
};

std::string linkName(vxtest::SimOptions::Link link);

} // namespace sessiontest
