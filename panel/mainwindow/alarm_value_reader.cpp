/*
 * Hands read jobs from the calling thread to a single worker, which reads the registers and
 * reports the value. The lock guards the queue and the busy flag. The device read and the callback
 * run outside it, so queueing a job does not wait for the device.
 */
#include "mainwindow/alarm_value_reader.h"

#include "core/settings.h"
#include "session/device_request.h"
#include "session/poll_table.h"

#include <chrono>

// m_thread is the last member: it starts when everything run() uses exists, and is joined before
// any of that is destroyed.
CAlarmValueReader::CAlarmValueReader(const CSettings& settings, DeviceIo io, Result result)
    : m_settings(settings), m_io(std::move(io)), m_result(std::move(result)),
      m_thread([this](std::stop_token stop) { run(stop); }) {}

CAlarmValueReader::~CAlarmValueReader() {
    m_thread.request_stop();
    m_wake.notify_all();
}

void CAlarmValueReader::request(int rowKey, int reg, int count, bool times10) {
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back({rowKey, reg, count, times10});
    }
    m_wake.notify_one();
}

void CAlarmValueReader::drain() {
    std::unique_lock guard(m_lock);
    m_jobs.clear();
    m_idle.wait(guard, [this] { return !m_busy; });
}

void CAlarmValueReader::run(std::stop_token stop) {
    for (;;) {
        Job job;
        {
            std::unique_lock guard(m_lock);
            // Reached only after m_result has returned, so drain() waits for the callback too.
            m_busy = false;
            m_idle.notify_all();
            // False only when a stop is requested and the queue is empty; jobs still queued are
            // read first.
            if (!m_wake.wait(guard, stop, [this] { return !m_jobs.empty(); }))
                return;
            job = m_jobs.front();
            m_jobs.pop_front();
            m_busy = true;
        }
        const std::uint32_t value = readValue(job);
        m_result(job.rowKey, value);
    }
}

std::uint32_t CAlarmValueReader::readValue(const Job& job) {
    const auto answer =
        readRegisters(m_io, RequestTarget::fromSettings(m_settings), unsigned(job.reg), unsigned(job.count),
                      [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    // A failed read is reported as 0, like a real zero.
    if (!answer)
        return 0;
    const std::uint32_t value = decodePollValue(answer->count, answer->bytes);
    return job.times10 ? value * 10u : value;
}
