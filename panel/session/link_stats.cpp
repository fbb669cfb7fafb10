/*
 * Sorts each device request by its result code, counts it and times the answered ones, both since
 * the last restart and per second in a ring of 60 slots. A request enters through the wrappers
 * made by counting(), passes to record(), and there goes into the running total, the slot of the
 * current second and, if it failed, a ring of recent failures. The report merges the slots that
 * are still young enough and reads quantiles from a logarithmic histogram. One mutex guards the
 * tallies, the rings and the start time; only the count of reopens already seen is also read
 * without it.
 */
#include "session/link_stats.h"

#include "vxio.h"

#include <algorithm>
#include <bit>
#include <cmath>

// A positive result is a byte count. For a read of 2 registers 4 bytes are expected, so 4 is
// Answered and 6 is WrongSize; with 0 expected any positive result will do. A result of 0 falls
// through to Other.
LinkOutcome linkOutcome(int result, unsigned expectedBytes) {
    if (result > 0)
        return expectedBytes == 0 || unsigned(result) == expectedBytes ? LinkOutcome::Answered
                                                                       : LinkOutcome::WrongSize;
    switch (result) {
    case IO_ERR_TIMEOUT:
        return LinkOutcome::Timeout;
    case IO_ERR_CHECKSUM:
        return LinkOutcome::Checksum;
    case IO_ERR_EXCEPTION:
        return LinkOutcome::Exception;
    case IO_ERR_FRAME:
        return LinkOutcome::WrongUnit;
    default:
        return LinkOutcome::Other;
    }
}

std::uint64_t LinkCounts::exceptionTotal() const {
    std::uint64_t n = 0;
    for (const auto& [code, count] : exceptions)
        n += count;
    return n;
}

// Together with answered, timeouts, checksumErrors, wrongUnit and exceptionTotal() this adds up to
// requests, because countInto puts each request in exactly one of them.
std::uint64_t LinkCounts::otherErrors() const {
    std::uint64_t n = wrongSize;
    for (const auto& [code, count] : otherByCode)
        n += count;
    return n;
}

// ---- response times -----------------------------------------------------------------------------

namespace {

constexpr unsigned kExact = 8;
// 30 bits give a highest exponent of 29, hence bucket 8 + 26 * 8 + 7 = 223, the last of kBuckets.
// A larger limit needs more buckets, or bucketOf would index past the array.
constexpr std::uint32_t kLargestUs = (1u << 30) - 1; // about 18 minutes: beyond any time-out

unsigned bucketOf(std::uint32_t us) {
    us = std::min(us, kLargestUs);
    if (us < kExact)
        return us;
    const unsigned exponent = unsigned(std::bit_width(us)) - 1; // 3 and above
    // The three bits below the leading one pick the step. For 100 µs the exponent is 6 and the
    // step (100 >> 3) & 7 = 4, so the bucket is 8 + 24 + 4 = 36, which holds 96 to 103 µs.
    const unsigned step = (us >> (exponent - 3)) & 7u;
    return kExact + (exponent - 3) * 8 + step;
}

// The middle of a bucket, in microseconds.
double bucketMiddleUs(unsigned bucket) {
    if (bucket < kExact)
        return bucket;
    // Must stay the exact inverse of bucketOf: bucket 36 gives exponent 6, step 4, low end 96 and
    // width 8, so its middle is 100 µs.
    const unsigned exponent = (bucket - kExact) / 8 + 3;
    const unsigned step = (bucket - kExact) % 8;
    const double low = double((8u + step) << (exponent - 3));
    const double width = double(1u << (exponent - 3));
    return low + width / 2;
}

} // namespace

void CResponseHistogram::add(std::uint32_t microseconds) {
    ++m_counts[bucketOf(microseconds)];
    ++m_total;
    m_maxUs = std::max(m_maxUs, microseconds);
}

void CResponseHistogram::add(const CResponseHistogram& other) {
    for (unsigned i = 0; i < kBuckets; ++i)
        m_counts[i] += other.m_counts[i];
    m_total += other.m_total;
    m_maxUs = std::max(m_maxUs, other.m_maxUs);
}

void CResponseHistogram::clear() {
    m_counts.fill(0);
    m_total = 0;
    m_maxUs = 0;
}

// Walks the buckets until the running sum reaches the rank of the wanted sample, counted from 1.
// With 3 samples and q = 0.99 the rank is ceil(2.97) = 3, the slowest one. The bucket's middle is
// capped at the true maximum: a single sample of 97 µs would otherwise be reported as 100.
double CResponseHistogram::quantileMs(double q) const {
    const auto rank = std::max<std::uint64_t>(1, std::uint64_t(std::ceil(q * double(m_total))));
    std::uint64_t seen = 0;
    for (unsigned i = 0; i < kBuckets; ++i) {
        seen += m_counts[i];
        if (seen >= rank)
            return std::min(bucketMiddleUs(i), double(m_maxUs)) / 1000.0;
    }
    return m_maxUs / 1000.0;
}

std::optional<ResponseTimes> CResponseHistogram::times() const {
    if (m_total == 0)
        return std::nullopt;
    return ResponseTimes{quantileMs(0.5), quantileMs(0.99), m_maxUs / 1000.0};
}

// ---- the counter ---------------------------------------------------------------------------------

void CLinkStats::Tally::clear() {
    counts = LinkCounts{};
    histogram.clear();
}

// Leaves response and windowSeconds alone: quantiles cannot be added up, so report() works them
// out from the merged histogram.
void CLinkStats::Tally::add(const Tally& other) {
    const LinkCounts& o = other.counts;
    counts.requests += o.requests;
    counts.answered += o.answered;
    counts.timeouts += o.timeouts;
    counts.checksumErrors += o.checksumErrors;
    counts.wrongUnit += o.wrongUnit;
    counts.wrongSize += o.wrongSize;
    counts.reopened += o.reopened;
    for (const auto& [code, n] : o.exceptions)
        counts.exceptions[code] += n;
    for (const auto& [code, n] : o.otherByCode)
        counts.otherByCode[code] += n;
    histogram.add(other.histogram);
}

// m_now is declared before m_start, which is why it can already be called here. The slots start
// with second -1, which report() skips.
CLinkStats::CLinkStats(std::function<Clock::time_point()> now)
    : m_now(std::move(now)), m_start(m_now()), m_slots(kWindowSeconds) {}

void CLinkStats::restart() {
    std::lock_guard lock(m_lock);
    m_start = m_now();
    m_total.clear();
    // Seconds count from 0 again after a restart, so an old slot left with its number could pass
    // for one of the new seconds.
    for (Slot& s : m_slots) {
        s.second = -1;
        s.tally.clear();
    }
    m_failuresHeld = 0;
    m_nextFailure = 0;
    m_reopensSeen.store(0, std::memory_order_relaxed);
}

// Call with m_lock held, since restart() changes m_start under it.
std::int64_t CLinkStats::secondNow() const {
    return std::chrono::duration_cast<std::chrono::seconds>(m_now() - m_start).count();
}

// Seconds 15 and 75 share slot 15; the first request of second 75 finds the older number and
// empties the tally before use. The reference is good only while m_lock is held.
CLinkStats::Tally& CLinkStats::slotFor(std::int64_t second) {
    Slot& slot = m_slots[std::size_t(second % std::int64_t(m_slots.size()))];
    if (slot.second != second) {
        slot.second = second;
        slot.tally.clear();
    }
    return slot.tally;
}

void CLinkStats::countInto(Tally& tally, LinkOutcome outcome, int code) {
    LinkCounts& c = tally.counts;
    ++c.requests;
    switch (outcome) {
    case LinkOutcome::Answered:
        ++c.answered;
        break;
    case LinkOutcome::Timeout:
        ++c.timeouts;
        break;
    case LinkOutcome::Checksum:
        ++c.checksumErrors;
        break;
    case LinkOutcome::Exception:
        ++c.exceptions[unsigned(code)];
        break;
    case LinkOutcome::WrongUnit:
        ++c.wrongUnit;
        break;
    case LinkOutcome::WrongSize:
        ++c.wrongSize;
        break;
    case LinkOutcome::Other:
        ++c.otherByCode[code];
        break;
    }
}

void CLinkStats::record(bool write, unsigned reg, unsigned count, int result, unsigned exceptionCode,
                        Clock::duration took) {
    // A write passes 0 because its result has no size to compare with.
    const LinkOutcome outcome = linkOutcome(result, write ? 0 : 2 * count);
    const int code = outcome == LinkOutcome::Exception ? int(exceptionCode) : result;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    // Clamped before narrowing, so a very long wait cannot wrap round to a short time in 32 bits.
    const std::uint32_t tookUs = us <= 0 ? 0 : std::uint32_t(std::min<long long>(us, kLargestUs));

    std::lock_guard lock(m_lock);
    Tally& slot = slotFor(secondNow());
    for (Tally* t : {&m_total, &slot}) {
        countInto(*t, outcome, code);
        if (outcome == LinkOutcome::Answered)
            t->histogram.add(tookUs);
    }
    // Good requests stop here; the ring below holds failures only.
    if (outcome == LinkOutcome::Answered)
        return;
    // Stamped with the system clock, as a steady clock reading has no time of day to show.
    m_failures[m_nextFailure] =
        LinkFailure{std::chrono::system_clock::now(), write, reg, write ? 1 : count, outcome, code};
    // Once 20 failures are held, the next position is also that of the oldest, which is then
    // overwritten.
    m_nextFailure = (m_nextFailure + 1) % kRecentFailures;
    m_failuresHeld = std::min(m_failuresHeld + 1, kRecentFailures);
}

void CLinkStats::noteReopens(unsigned total) {
    // Called before every read: without a new reopen it must not take the lock the reads record under.
    if (total <= m_reopensSeen.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(m_lock);
    // Read again under the lock: two threads may both have passed the first check, and the later
    // one would count the same reopens twice.
    const unsigned seen = m_reopensSeen.load(std::memory_order_relaxed);
    if (total <= seen)
        return;
    const unsigned added = total - seen;
    m_reopensSeen.store(total, std::memory_order_relaxed);
    m_total.counts.reopened += added;
    slotFor(secondNow()).counts.reopened += added;
}

// The returned functions keep a pointer to this object, which therefore has to outlive them and
// stay in place. The exception code is fetched straight after the failed call, and the time is
// taken before record() so that waiting for m_lock does not count as response time.
DeviceIo CLinkStats::counting(DeviceIo io, std::function<unsigned()> deviceError) {
    return DeviceIo{
        [this, read = std::move(io.read03), deviceError](unsigned unit, unsigned reg, unsigned count,
                                                         unsigned char* data, unsigned size) {
            const auto start = Clock::now();
            const int result = read(unit, reg, count, data, size);
            const auto took = Clock::now() - start;
            record(false, reg, count, result, result == IO_ERR_EXCEPTION ? deviceError() : 0, took);
            return result;
        },
        [this, write = std::move(io.write06), deviceError](unsigned unit, unsigned reg, int* value) {
            const auto start = Clock::now();
            const int result = write(unit, reg, value);
            const auto took = Clock::now() - start;
            record(true, reg, 1, result, result == IO_ERR_EXCEPTION ? deviceError() : 0, took);
            return result;
        },
    };
}

LinkReport CLinkStats::report() const {
    std::lock_guard lock(m_lock);
    LinkReport r;
    const double elapsed = std::chrono::duration<double>(m_now() - m_start).count();
    r.sinceConnect = m_total.counts;
    r.sinceConnect.response = m_total.histogram.times();
    r.sinceConnect.windowSeconds = elapsed;

    const std::int64_t now = secondNow();
    Tally minute;
    // A slot is only emptied when its turn comes again, so after a quiet spell old ones remain and
    // are left out by number. At second 75 the seconds 16 to 75 count.
    for (const Slot& s : m_slots)
        if (s.second >= 0 && s.second > now - std::int64_t(m_slots.size()) && s.second <= now)
            minute.add(s.tally);
    r.lastMinute = minute.counts;
    r.lastMinute.response = minute.histogram.times();
    // Twelve seconds after a connect the window is 12 s, not 60, so rates based on it are not too
    // low.
    r.lastMinute.windowSeconds = std::min(elapsed, double(kWindowSeconds));

    // Finds the oldest failure: with 3 held and next at 3 it is 0, with 20 held and next at 5 it
    // is 5. Adding kRecentFailures first keeps the unsigned subtraction from going below zero.
    const std::size_t first = (m_nextFailure + kRecentFailures - m_failuresHeld) % kRecentFailures;
    for (std::size_t i = 0; i < m_failuresHeld; ++i)
        r.recentFailures.push_back(m_failures[(first + i) % kRecentFailures]);
    return r;
}
