#include "late_answers.h"

#include <algorithm>
#include <map>

namespace vxio {

namespace {

using std::chrono::duration_cast;

Clock::duration times(double factor, Clock::duration span) {
    return duration_cast<Clock::duration>(span * factor);
}

} // namespace

void LateAnswerLedger::setSlack(Clock::duration slack) {
    std::lock_guard lock(mutex_);
    slack_ = slack;
}

Clock::duration LateAnswerLedger::latenessCovered(std::chrono::milliseconds timeout) const {
    std::lock_guard lock(mutex_);
    return coveredLocked(timeout);
}

Clock::duration LateAnswerLedger::coveredLocked(std::chrono::milliseconds timeout) const {
    return std::max(times(kTimeoutsCovered, timeout), knownLocked()) + slack_;
}

Clock::duration LateAnswerLedger::knownLocked() const {
    // A quarter more than the worst lateness known, so that the same device a little later still falls
    // inside the wait.
    return times(1.25, std::max(seen_, suspected_));
}

Clock::duration LateAnswerLedger::followedLocked(std::chrono::milliseconds timeout) const {
    return std::max<Clock::duration>(kLongestLatenessFollowed, kTimeoutsFollowed * timeout);
}

Clock::time_point LateAnswerLedger::sendAllowedAt() const {
    std::lock_guard lock(mutex_);
    Clock::time_point allowed = Clock::time_point::min();
    for (const Owed& owed : owed_)
        allowed = std::max(allowed, owed.sentAt + coveredLocked(owed.timeout));
    if (lastHeard_)
        allowed = std::max(allowed, *lastHeard_ + slack_);
    return allowed;
}

bool LateAnswerLedger::mayHoldBack(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return !owed_.empty() || (lastHeard_ && now < *lastHeard_ + slack_);
}

void LateAnswerLedger::heardBetweenRequests(Clock::time_point at) {
    std::lock_guard lock(mutex_);
    const bool newBurst = !lastHeard_ || at - *lastHeard_ >= slack_;
    lastHeard_ = at;
    if (!newBurst)
        return;
    forgetExpiredLocked(at);
    if (owed_.empty())
        return; // nobody was owed anything: noise
    noteLatenessLocked(seen_, owed_.front(), at);
    owed_.pop_front();
}

void LateAnswerLedger::exchanged(const ExchangeRecord& exchange, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forgetExpiredLocked(now);
    if (exchange.answer == AnswerKind::Broken)
        lastHeard_ = now; // the rest of the frame may still be on its way
    if (exchange.answer == AnswerKind::None) {
        owed_.push_back({exchange.sentAt, exchange.timeout});
        plainAnswers_ = 0;
        return;
    }
    if (owed_.empty()) {
        if (exchange.answer == AnswerKind::Whole && ++plainAnswers_ >= kPlainAnswersToForgetSuspicion)
            suspected_ = Clock::duration::zero();
        return;
    }
    // Answers come in the order of their requests, so this one may be the oldest owed request's. The
    // least lateness that explains it is its distance from the newest one owed. The wait it then makes
    // every later request take also covers this request's own answer, should that still come.
    noteLatenessLocked(suspected_, owed_.back(), exchange.firstByteAt.value_or(now));
    owed_.pop_front();
    if (exchange.answer == AnswerKind::Broken)
        owed_.push_back({exchange.sentAt, exchange.timeout}); // its own answer may be the one to come
    plainAnswers_ = 0;
}

void LateAnswerLedger::forgetExpiredLocked(Clock::time_point now) {
    std::erase_if(owed_, [&](const Owed& owed) {
        return now - owed.sentAt > std::max(coveredLocked(owed.timeout), followedLocked(owed.timeout));
    });
}

void LateAnswerLedger::noteLatenessLocked(Clock::duration& into, const Owed& owed,
                                          Clock::time_point answeredAt) {
    const Clock::duration lateness = answeredAt - owed.sentAt;
    if (lateness <= followedLocked(owed.timeout))
        into = std::max(into, lateness);
}

Clock::duration LateAnswerLedger::latenessSeen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

Clock::duration LateAnswerLedger::latenessSuspected() const {
    std::lock_guard lock(mutex_);
    return suspected_;
}

std::shared_ptr<LateAnswerLedger> ledgerOfLine(const std::string& canonicalPath) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<LateAnswerLedger>> lines;
    std::lock_guard lock(mutex);
    auto& ledger = lines[canonicalPath];
    if (!ledger)
        ledger = std::make_shared<LateAnswerLedger>();
    return ledger;
}

} // namespace vxio
