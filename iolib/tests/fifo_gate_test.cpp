// The gate behind the request cycle: places, arrival order, shutting while callers wait.
#include "fifo_gate.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <list>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace {

using vxio::FifoGate;

// Callers that each enter the gate, note their number once through and leave again when let go.
class Callers {
  public:
    explicit Callers(FifoGate& gate) : gate_(gate) {}
    ~Callers() {
        for (auto& c : callers_)
            letGo(c.number);
        for (auto& c : callers_)
            c.thread.join();
    }

    // Starts caller n and waits until it stands in the queue, so that arrival order is known.
    void arrive(unsigned n) {
        const unsigned before = gate_.waiting();
        start(n);
        ASSERT_TRUE(vxtest::waitUntil([&] { return gate_.waiting() == before + 1; }));
    }
    // Starts caller n, which finds a free place.
    void arriveAndPass(unsigned n) {
        start(n);
        ASSERT_TRUE(waitForServed(served().size() + 1));
    }

    void letGo(unsigned n) {
        for (auto& c : callers_)
            if (c.number == n && !c.letGo.try_wait())
                c.letGo.count_down();
    }
    bool waitForServed(std::size_t count) const {
        return vxtest::waitUntil([&] { return served().size() >= count; });
    }
    std::vector<unsigned> served() const {
        std::lock_guard lock(mutex_);
        return served_;
    }
    unsigned refused() const { return refused_.load(); }

  private:
    struct Caller {
        explicit Caller(unsigned n) : number(n) {}
        unsigned number;
        std::latch letGo{1};
        std::thread thread;
    };

    void start(unsigned n) {
        Caller& c = callers_.emplace_back(n);
        c.thread = std::thread([this, &c] {
            if (!gate_.enter()) {
                refused_.fetch_add(1);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                served_.push_back(c.number);
            }
            c.letGo.wait();
            gate_.leave();
        });
    }

    FifoGate& gate_;
    std::list<Caller> callers_;
    mutable std::mutex mutex_;
    std::vector<unsigned> served_;
    std::atomic<unsigned> refused_{0};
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
            ASSERT_TRUE(callers.waitForServed(places + n - 1));
            callers.letGo(n);
        }
        ASSERT_TRUE(callers.waitForServed(kCallers));
        std::vector<unsigned> expected(kCallers);
        std::iota(expected.begin(), expected.end(), 1u);
        EXPECT_EQ(callers.served(), expected);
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
    EXPECT_EQ(callers.served(), (std::vector<unsigned>{1, 2}));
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
        EXPECT_TRUE(callers.served().empty());
        EXPECT_EQ(gate.waiting(), 0u);
    }
    EXPECT_FALSE(gate.enter());
    gate.leave(); // the holder from before the shut still leaves normally
}

} // namespace
