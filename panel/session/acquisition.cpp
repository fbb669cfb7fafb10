/*
 * Polls the device's registers over and over and publishes each result, good or failed, in the
 * shared snapshot. run repeats runPass until a stop is requested; runPass walks the poll table and
 * hands the entries that are due to readEntry, which makes one request and stores either the
 * scaled value or what afterFailedRead returns. CAcquisition builds a new loop inside its thread
 * at each start, so schedule, rate and pass counters begin afresh while the snapshot carries over.
 */
#include "session/acquisition.h"

#include "core/settings.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

CAcquisitionLoop::CAcquisitionLoop(CSnapshot& snapshot, const CSettings& settings, ReadFn read,
                                   Clock::time_point start)
    : m_snapshot(snapshot), m_settings(settings), m_read(std::move(read)), m_rate(start) {
    // Nothing has been read yet: the link counts as failing until the first good read.
    m_snapshot.linkState.store(kLinkReadFailed);
}

void CAcquisitionLoop::readEntry(unsigned index) {
    const PollEntry& entry = kPollTable[index];
    const PollIndex at = PollIndex(index);
    const unsigned unit = unsigned(m_settings.modbus_adr.load(std::memory_order_relaxed));
    const int result = m_read(unit, entry.reg, entry.count, m_buffer, sizeof m_buffer);
    ++m_passReads;
    // An answer of another size belongs to another request (a late answer on a serial line, which
    // carries no request id); decoding it would mix its bytes with those left from an earlier read.
    if (result > 0 && unsigned(result) == 2 * entry.count) {
        const std::uint32_t raw = decodePollValue(entry.count, m_buffer);
        m_snapshot.errCounts[index].store(0, std::memory_order_relaxed);
        // The scale comes from the CT_CFG value already in the snapshot, so a changed CT_CFG
        // reaches another entry only when that entry is next read.
        m_snapshot.setValue(at, scaledValue(index, raw, m_snapshot.value(CT_CFG)));
        m_snapshot.lastReadOk[index].store(true, std::memory_order_relaxed);
        m_snapshot.linkState.store(kLinkReadOk);
        m_rate.addRegisters(entry.count);
        ++m_passGoodReads;
        return;
    }
    const int limit = m_settings.modbus_responce.load(std::memory_order_relaxed);
    // Zero and negative settings go in as 0; a bare cast would turn -1 into a huge limit.
    const FailedReadResult after =
        afterFailedRead(m_snapshot.value(at), m_snapshot.errCount(at), limit > 0 ? unsigned(limit) : 0);
    m_snapshot.errCounts[index].store(after.err_count, std::memory_order_relaxed);
    m_snapshot.setValue(at, after.value);
    m_snapshot.lastReadOk[index].store(false, std::memory_order_relaxed);
    m_snapshot.linkState.store(kLinkReadFailed);
}

bool CAcquisitionLoop::runPass(const std::stop_token& stop) {
    m_snapshot.acquisitionRunning.store(1);
    m_passReads = 0;
    m_passGoodReads = 0;
    const bool paced = m_passInterval.count() > 0;
    for (unsigned i = 0; i < kPollCount; ++i) {
        const PollEntry& entry = kPollTable[i];
        if (!paced && !m_schedule.reads(entry.poll_class))
            continue;
        // Comes before the firmware check and the read, and only good reads add registers, so the
        // published rate also falls while reads fail.
        if (const auto rate = m_rate.closeWindowIfDue(Clock::now()))
            m_snapshot.pollRate.store(*rate, std::memory_order_relaxed);
        if (m_snapshot.firmware.load(std::memory_order_relaxed) < entry.min_fw)
            continue;
        if (stop.stop_requested())
            return false;
        readEntry(i);
    }
    // Reached only by a full pass; a stopped one leaves the schedule where it was.
    m_schedule.nextPass();
    return !stop.stop_requested();
}

void CAcquisitionLoop::run(const std::stop_token& stop) {
    std::mutex idleLock;
    std::condition_variable_any idle;
    const auto waitUntil = [&](Clock::time_point at) {
        std::unique_lock lock(idleLock);
        // The predicate is constantly false, so a spurious wake-up goes back to waiting; the wait
        // ends at the deadline or as soon as a stop is requested.
        idle.wait_until(lock, stop, at, [] { return false; });
    };
    auto nextPass = Clock::now();
    while (runPass(stop)) {
        if (m_passInterval.count() > 0) {
            // With a 1000 ms interval and a pass due at 0, an end at 300 waits until 1000. An end
            // at 1400 gives max(1000, 1400) = 1400: the next pass starts at once and later ones
            // count from there.
            nextPass = std::max(nextPass + m_passInterval, Clock::now());
            waitUntil(nextPass);
        } else if (m_passReads > 0 && m_passGoodReads == 0) {
            // Requiring at least one read keeps a pass in which no entry was due from being taken
            // for a failed one.
            waitUntil(Clock::now() + kFailedPassPause);
        }
    }
}

CAcquisition::CAcquisition(CSnapshot& snapshot, const CSettings& settings, CAcquisitionLoop::ReadFn read,
                           std::chrono::milliseconds passInterval)
    : m_snapshot(snapshot), m_settings(settings), m_read(std::move(read)), m_passInterval(passInterval) {}

CAcquisition::~CAcquisition() {
    stop();
}

bool CAcquisition::start() {
    try {
        m_thread = std::jthread([this](std::stop_token stop) {
            // The loop keeps references to the snapshot and the settings, so both must outlive the
            // thread; the read function is copied.
            CAcquisitionLoop loop(m_snapshot, m_settings, m_read);
            loop.setPassInterval(m_passInterval);
            loop.run(stop);
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CAcquisition::stop() {
    // Makes a stop without a start, or a second stop, do nothing; join would throw on a thread
    // that is not joinable.
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}
