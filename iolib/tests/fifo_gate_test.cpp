// The gate behind the request cycle: places, arrival order, shutting while callers wait.
#include "fifo_gate.h"
#include "lock_holders.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using vxio::FifoGate;

// Callers of one gate; arrival order is known because each is seen standing in the queue before the
// next one starts.
class Callers : public vxtest::LockHolders {
  public:
    explicit Callers(FifoGate& gate)
        : LockHolders([&gate](unsigned) { return gate.enter(); }, [&gate](unsigned) { gate.leave(); }),
          gate_(gate) {}

    void arrive(unsigned n) {
        const unsigned before = gate_.waiting();
        start(n);
        ASSERT_TRUE(vxtest::waitUntil([&] { return gate_.waiting() == before + 1; }));
    }
    // Caller n finds a free place.
    void arriveAndPass(unsigned n) {
        const std::size_t before = entered().size();
        start(n);
        ASSERT_TRUE(waitForEntered(before + 1));
    }

  private:
    FifoGate& gate_;
};

TEST(FifoGate, ServesWaitersInArrivalOrderWhateverThePlaces) {
    constexpr unsigned kCallers = 8;
    for (const unsigned places : {1u, 2u, 5u}) {
        SCOPED_TRACE(places);
        FifoGate gate(places);
        ASSERT_TRUE(gate.enter()); // the test holds one place until every waiter has queued
        Callers callers(gate);
        for (unsigned n = 1; n < places; ++n)
            callers.arriveAndPass(n);
        for (unsigned n = places; n <= kCallers; ++n)
            callers.arrive(n);
        // One place comes free at a time, so exactly one waiter passes each time: the oldest.
        gate.leave();
        for (unsigned n = 1; n <= kCallers - places; ++n) {
            ASSERT_TRUE(callers.waitForEntered(places + n - 1));
            callers.letGo(n);
        }
        ASSERT_TRUE(callers.waitForEntered(kCallers));
        std::vector<unsigned> expected(kCallers);
        std::iota(expected.begin(), expected.end(), 1u);
        EXPECT_EQ(callers.entered(), expected);
    }
}

TEST(FifoGate, OneWhoLeavesAndComesStraightBackQueuesBehindTheWaiters) {
    FifoGate gate(1);
    ASSERT_TRUE(gate.enter());
    Callers callers(gate);
    callers.arrive(1);
    callers.arrive(2);
    callers.letGo(1);
    callers.letGo(2);
    // As a polling loop does: out and in again at once. The place goes to the oldest waiter first.
    gate.leave();
    ASSERT_TRUE(gate.enter());
    EXPECT_EQ(callers.entered(), (std::vector<unsigned>{1, 2}));
    gate.leave();
}

TEST(FifoGate, ShuttingSendsEveryWaiterAwayAndKeepsLaterArrivalsOut) {
    FifoGate gate(1);
    ASSERT_TRUE(gate.enter());
    {
        Callers callers(gate);
        callers.arrive(1);
        callers.arrive(2);
        callers.arrive(3);
        gate.shut();
        ASSERT_TRUE(vxtest::waitUntil([&] { return callers.refused() == 3; }));
        EXPECT_TRUE(callers.entered().empty());
        EXPECT_EQ(gate.waiting(), 0u);
    }
    EXPECT_FALSE(gate.enter());
    gate.leave(); // the holder from before the shut still leaves normally
}

} // namespace
