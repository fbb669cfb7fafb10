// What a serial line may still owe: answers to requests that gave up waiting, and how late its device
// has been seen to answer. Frames on a serial line carry no request id, so an answer that comes after
// its request gave up looks like the answer to whatever request was sent last. The one defence is not
// to send a request while an earlier one's answer may still come; this ledger says until when that is.
// Pure bookkeeping over time points, no I/O.
#ifndef VXIO_LATE_ANSWERS_H
#define VXIO_LATE_ANSWERS_H

#include "transport.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vxio {

// How an exchange ended, as far as the line is concerned.
enum class AnswerKind {
    Whole,  // a well-formed frame came (success, exception, wrong echo, too many registers)
    Broken, // bytes came but no valid frame (checksum, wrong unit or function, overflow)
    None,   // nothing whole came before the deadline, or the port failed
};

struct ExchangeRecord {
    Clock::time_point sentAt; // when the request had gone out (its deadline counts from here)
    std::chrono::milliseconds timeout;
    AnswerKind answer = AnswerKind::None;
    std::optional<Clock::time_point> firstByteAt; // when the first byte of the answer was read
};

class LateAnswerLedger {
  public:
    // Until lateness has been seen, a request that gave up may still be answered this many time-outs
    // after it went out; the next request waits that long.
    static constexpr double kTimeoutsCovered = 2.5;
    // Lateness seen is followed up to this, or up to this many time-outs when that is longer; an answer
    // later still counts as never coming.
    static constexpr auto kLongestLatenessFollowed = std::chrono::milliseconds(1000);
    static constexpr int kTimeoutsFollowed = 4;
    // Lateness only suspected (see exchanged) is forgotten after this many answers in a row that no
    // earlier request could have been owed.
    static constexpr int kPlainAnswersToForgetSuspicion = 8;

    // Slack added to every wait: the line's end-of-frame silence and the time either side may wake late.
    void setSlack(Clock::duration slack);

    // How late an answer to a request with this time-out may still come: the next request waits this long
    // after a request that gave up.
    Clock::duration latenessCovered(std::chrono::milliseconds timeout) const;

    // The earliest moment the next request may go out: every request still owed an answer has had the
    // lateness covered, and the line has been quiet for the slack since anything was last heard.
    Clock::time_point sendAllowedAt() const;

    // Whether the line may still owe an answer or is not yet quiet at `now`. When not, nothing that
    // could arrive is an answer: the next request need not look at the line first.
    bool mayHoldBack(Clock::time_point now) const;

    // Bytes came while no request was waiting (at: when they were read). A new burst (after the slack of
    // silence) is taken as the answer owed to the oldest request still owed one: its lateness is seen.
    void heardBetweenRequests(Clock::time_point at);

    // An exchange ended. A request without a whole answer is owed one. An answer that came while an
    // earlier request was still owed one may be that request's late answer: its lateness is then
    // suspected (and waited out from then on) and the oldest owed request counts as answered.
    void exchanged(const ExchangeRecord& exchange, Clock::time_point now);

    Clock::duration latenessSeen() const;
    Clock::duration latenessSuspected() const;

  private:
    struct Owed {
        Clock::time_point sentAt;
        std::chrono::milliseconds timeout;
    };
    Clock::duration coveredLocked(std::chrono::milliseconds timeout) const;
    Clock::duration knownLocked() const;
    Clock::duration followedLocked(std::chrono::milliseconds timeout) const;
    void forgetExpiredLocked(Clock::time_point now);
    void noteLatenessLocked(Clock::duration& into, const Owed& owed, Clock::time_point answeredAt);

    mutable std::mutex mutex_; // a closing port and the next one opened on the same line
    Clock::duration slack_{};
    Clock::duration seen_{};
    Clock::duration suspected_{};
    int plainAnswers_ = 0;
    std::deque<Owed> owed_;
    std::optional<Clock::time_point> lastHeard_;
};

// The ledger of one line, kept for the life of the process, so that closing and opening the same port
// again keeps what it owes and how late its device answers. Key: the device's canonical path.
std::shared_ptr<LateAnswerLedger> ledgerOfLine(const std::string& canonicalPath);

} // namespace vxio

#endif
