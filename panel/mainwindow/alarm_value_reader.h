#pragma once
// Reads the values of newly raised alarms from the device on a thread of its own, so that the GUI
// never waits on the device during live display. Results come back through a callback that runs on
// the reader's thread; the caller posts them to its own thread.
#include "session/device_io.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CSettings;

class CAlarmValueReader {
  public:
    using Result = std::function<void(int rowKey, std::uint32_t value)>;

    CAlarmValueReader(const CSettings& settings, DeviceIo io, Result result);
    ~CAlarmValueReader();
    CAlarmValueReader(const CAlarmValueReader&) = delete;
    CAlarmValueReader& operator=(const CAlarmValueReader&) = delete;

    // Queues one read: `count` registers from `reg`; `times10` multiplies the value by 10.
    void request(int rowKey, int reg, int count, bool times10);
    // Drops what is still queued and returns once no read is in progress: after this the link may be
    // closed.
    void drain();

  private:
    struct Job {
        int rowKey;
        int reg;
        int count;
        bool times10;
    };
    void run(std::stop_token stop);
    std::uint32_t readValue(const Job& job);

    const CSettings& m_settings;
    DeviceIo m_io;
    Result m_result;
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    std::jthread m_thread;
};
