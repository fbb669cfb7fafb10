// The serial line's ledger of late answers, over time points chosen by the test: how long the next
// request waits after a failure, and how what the line hears changes that.
#include "late_answers.h"

#include <gtest/gtest.h>

namespace vxio {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kTimeout{100};
constexpr milliseconds kSlack{7};
const Clock::time_point kStart = Clock::now();

Clock::time_point at(int ms) {
    return kStart + milliseconds(ms);
}

class Ledger : public testing::Test {
  protected:
    void SetUp() override { ledger_.setSlack(kSlack); }

    void timesOut(int sentMs) {
        ledger_.exchanged({at(sentMs), kTimeout, AnswerKind::None, std::nullopt}, at(sentMs + 100));
    }
    void answered(int sentMs, int answerMs) {
        ledger_.exchanged({at(sentMs), kTimeout, AnswerKind::Whole, at(answerMs)}, at(answerMs));
    }
    // How long after a failed request sent at sentMs the next one may go.
    Clock::duration waitAfterFailureAt(int sentMs) {
        timesOut(sentMs);
        return ledger_.sendAllowedAt() - at(sentMs);
    }

    LateAnswerLedger ledger_;
};

TEST_F(Ledger, ALateAnswerHeardMakesEveryLaterFailureWaitLonger) {
    EXPECT_EQ(waitAfterFailureAt(0), milliseconds(250) + kSlack);
    ledger_.heardBetweenRequests(at(400)); // the answer to the request sent at 0
    EXPECT_EQ(ledger_.sendAllowedAt(), at(400) + kSlack);
    EXPECT_EQ(waitAfterFailureAt(1000), milliseconds(500) + kSlack); // a quarter more than seen
    for (int i = 0; i < 20; ++i)
        answered(2000 + 10 * i, 2005 + 10 * i);
    EXPECT_EQ(waitAfterFailureAt(3000), milliseconds(500) + kSlack) << "seen lateness is kept";
}

TEST_F(Ledger, AnAnswerThatMayBeAnEarlierRequestsIsSuspectedOnlyForAWhile) {
    // A device that lost one request and answers the next one at once looks like one that answered
    // the first one late; the line waits longer, until enough answers show nothing is owed.
    timesOut(0);
    answered(257, 300);
    EXPECT_EQ(ledger_.latenessSuspected(), milliseconds(300));
    EXPECT_EQ(waitAfterFailureAt(1000), milliseconds(375) + kSlack);
    answered(1382, 1390); // the request just failed: suspected again, from there
    for (int i = 0; i < LateAnswerLedger::kPlainAnswersToForgetSuspicion - 1; ++i)
        answered(2000 + 10 * i, 2005 + 10 * i);
    EXPECT_GT(waitAfterFailureAt(3000), milliseconds(250) + kSlack);
    answered(3400, 3405);
    for (int i = 0; i < LateAnswerLedger::kPlainAnswersToForgetSuspicion; ++i)
        answered(4000 + 10 * i, 4005 + 10 * i);
    EXPECT_EQ(ledger_.latenessSuspected(), Clock::duration::zero());
    EXPECT_EQ(waitAfterFailureAt(5000), milliseconds(250) + kSlack);
}

TEST_F(Ledger, AnswersLaterThanFollowedAreNotChased) {
    timesOut(0);
    ledger_.heardBetweenRequests(at(1500)); // over a second: taken as never coming
    EXPECT_EQ(ledger_.latenessSeen(), Clock::duration::zero());
    EXPECT_EQ(waitAfterFailureAt(2000), milliseconds(250) + kSlack);
}

} // namespace
} // namespace vxio
