#pragma once
// Why the link lamp is orange: every request the session makes, sorted by what came back, since the
// connect and over the last minute, with the response times of the good exchanges and the last
// failures. A loose RS-485 pair shows as checksum errors, a wrong address or speed as time-outs, a wrong
// register as exception answers, a slow gateway as long response times.
//
// Fed only from the result codes the I/O library returns, timed on the caller's side of each call
// (waiting for the line included). Recording takes a short lock and no allocation on the good path;
// requests come from several threads, the report is read by a window or a publisher on another.
#include "session/device_io.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

// What one request brought back.
enum class LinkOutcome : std::uint8_t {
    Answered,  // a whole answer (a read of the size asked for, a confirmed write)
    Timeout,   // IO_ERR_TIMEOUT
    Checksum,  // IO_ERR_CHECKSUM
    Exception, // IO_ERR_EXCEPTION, with the device's exception code
    WrongUnit, // IO_ERR_FRAME: another unit's answer (or one of an unexpected function or length)
    WrongSize, // a read answer of another size than asked for: another request's, taken late
    Other,     // any other result, kept by its code
};

// Classifies a result: `expectedBytes` is 2 * count for a read, 0 for a write.
LinkOutcome linkOutcome(int result, unsigned expectedBytes);

struct ResponseTimes {
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// The counts of one span of time.
struct LinkCounts {
    std::uint64_t requests = 0;
    std::uint64_t answered = 0;
    std::uint64_t timeouts = 0;
    std::uint64_t checksumErrors = 0;
    std::uint64_t wrongUnit = 0;
    std::uint64_t wrongSize = 0;
    std::uint64_t reopened = 0;
    std::map<unsigned, std::uint64_t> exceptions; // by exception code; 0: the code was not known
    std::map<int, std::uint64_t> otherByCode;     // by the library's result code
    std::optional<ResponseTimes> response;        // empty without a good exchange
    double windowSeconds = 0;                     // the span these counts cover

    std::uint64_t exceptionTotal() const;
    // Wrong-size answers and every result of no other kind.
    std::uint64_t otherErrors() const;
    std::uint64_t failures() const { return requests - answered; }
};

struct LinkFailure {
    std::chrono::system_clock::time_point time;
    bool write = false;
    unsigned reg = 0;
    unsigned count = 0; // registers asked for; 1 for a write
    LinkOutcome outcome = LinkOutcome::Other;
    int code = 0; // the exception code for Exception, else the library's result
};

struct LinkReport {
    LinkCounts sinceConnect;
    LinkCounts lastMinute;
    std::vector<LinkFailure> recentFailures; // oldest first, at most kRecentFailures
};

// A histogram of response times: exact below 8 µs, eight steps per doubling above (within 6 %).
class CResponseHistogram {
  public:
    static constexpr unsigned kBuckets = 224;
    void add(std::uint32_t microseconds);
    void add(const CResponseHistogram& other);
    void clear();
    std::uint64_t total() const { return m_total; }
    std::optional<ResponseTimes> times() const;

  private:
    double quantileMs(double q) const;
    std::array<std::uint32_t, kBuckets> m_counts{};
    std::uint64_t m_total = 0;
    std::uint32_t m_maxUs = 0;
};

class CLinkStats {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kRecentFailures = 20;
    static constexpr unsigned kWindowSeconds = 60;

    explicit CLinkStats(std::function<Clock::time_point()> now = Clock::now);

    // Forgets everything: the counts start again from now (at each connect).
    void restart();

    // `io` with every request recorded here. `deviceError` gives the exception code after an
    // exception answer (MODBUS_GetDeviceError).
    DeviceIo counting(DeviceIo io, std::function<unsigned()> deviceError);

    // One request: its outcome and, for a good one, how long it took.
    void record(bool write, unsigned reg, unsigned count, int result, unsigned exceptionCode,
                Clock::duration took);
    // The link's reopen count so far (it only grows while connected); the new ones are counted now.
    void noteReopens(unsigned total);

    LinkReport report() const;

  private:
    struct Tally {
        LinkCounts counts;
        CResponseHistogram histogram;
        void clear();
        void add(const Tally& other);
    };
    struct Slot {
        std::int64_t second = -1;
        Tally tally;
    };
    Tally& slotFor(std::int64_t second);
    std::int64_t secondNow() const;
    static void countInto(Tally& tally, LinkOutcome outcome, int code);

    std::function<Clock::time_point()> m_now;
    mutable std::mutex m_lock;
    Clock::time_point m_start;
    Tally m_total;
    std::vector<Slot> m_slots; // one per second of the last minute, by second modulo their number
    std::array<LinkFailure, kRecentFailures> m_failures{};
    std::size_t m_failuresHeld = 0;
    std::size_t m_nextFailure = 0;
    std::atomic<unsigned> m_reopensSeen{0}; // read without the lock, written under it
};
