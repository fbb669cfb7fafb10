#pragma once
// The acquisition loop: reads the poll table again and again without pauses and keeps the snapshot
// current (the dashboard). A paced loop instead reads the whole table (every class) once per interval
// and waits in between: a program that shows or stores the values once a period asks no more of the
// device and the line than that. CAcquisitionLoop is the loop itself with its request function injected (unit
// tests drive it pass by pass); CAcquisition runs it on its own thread.
#include "session/device_io.h"
#include "session/poll_schedule.h"
#include "session/poll_table.h"

#include <chrono>
#include <stop_token>
#include <thread>

class CSettings;

class CAcquisitionLoop {
  public:
    using ReadFn = decltype(DeviceIo::read03);
    using Clock = CRateMeter::Clock;

    CAcquisitionLoop(CSnapshot& snapshot, const CSettings& settings, ReadFn read,
                     Clock::time_point start = Clock::now());

    // Zero (the default): continuous passes under the class schedule. Above zero: paced.
    void setPassInterval(std::chrono::milliseconds interval) { m_passInterval = interval; }

    // One pass over the table with the current class mask, then the schedule moves on. Returns false
    // when a stop was requested before the pass ended (the stop is seen between two reads).
    bool runPass(const std::stop_token& stop);

    // Passes until a stop is requested. A pass in which every read failed is followed by a short
    // pause, so that a link that fails at once (a closed socket, a vanished port) does not spin a core.
    // Paced passes start one interval apart; a pass that overran moves the cadence instead of being
    // followed by a burst.
    void run(const std::stop_token& stop);
    static constexpr std::chrono::milliseconds kFailedPassPause{10};

    const CPollSchedule& schedule() const { return m_schedule; }
    // Reads attempted and reads that succeeded in the last pass.
    unsigned lastPassReads() const { return m_passReads; }
    unsigned lastPassGoodReads() const { return m_passGoodReads; }

  private:
    void readEntry(unsigned index);

    CSnapshot& m_snapshot;
    const CSettings& m_settings;
    ReadFn m_read;
    CPollSchedule m_schedule;
    CRateMeter m_rate;
    unsigned char m_buffer[10] = {};
    unsigned m_passReads = 0;
    unsigned m_passGoodReads = 0;
    std::chrono::milliseconds m_passInterval{0};
};

// The acquisition thread. Its alive flag is the snapshot's acquisitionRunning word, which the loop sets
// at the start of every pass.
class CAcquisition {
  public:
    CAcquisition(CSnapshot& snapshot, const CSettings& settings, CAcquisitionLoop::ReadFn read,
                 std::chrono::milliseconds passInterval = std::chrono::milliseconds(0));
    ~CAcquisition(); // stops and joins

    CAcquisition(const CAcquisition&) = delete;
    CAcquisition& operator=(const CAcquisition&) = delete;

    // Starts the thread; false when it cannot be created.
    bool start();
    // Asks the loop to stop and waits until it has ended (at most one read later).
    void stop();
    bool started() const { return m_thread.joinable(); }

  private:
    CSnapshot& m_snapshot;
    const CSettings& m_settings;
    CAcquisitionLoop::ReadFn m_read;
    std::chrono::milliseconds m_passInterval;
    std::jthread m_thread;
};
