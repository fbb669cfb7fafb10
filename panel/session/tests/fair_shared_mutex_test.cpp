// The link guard's lock: waiters are let in in the order they came; readers that follow each other go
// in together; a writer that gives up leaves no gap in the queue.
#include "fair_shared_mutex.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

enum class Hold { Shared, Exclusive, ExclusiveForAWhile };
// Long enough for the test to see the writer queued before it gives up.
constexpr std::chrono::milliseconds kWhile{2000};

// Threads taking the lock; each notes its number once in and holds the lock until it is let go.
class Holders {
  public:
    explicit Holders(CFairSharedMutex& guard) : m_guard(guard) {}
    ~Holders() {
        for (auto& h : m_holders)
            letGo(h.number);
        for (auto& h : m_holders)
            h.thread.join();
    }

    // Starts holder number and waits until it stands in the queue.
    void queue(unsigned number, Hold hold) {
        const unsigned before = m_guard.waiting();
        Holder& h = m_holders.emplace_back(number);
        h.thread = std::thread([this, &h, hold] { run(h, hold); });
        ASSERT_TRUE(vxtest::waitUntil([&] { return m_guard.waiting() == before + 1; }));
    }

    void letGo(unsigned number) {
        for (auto& h : m_holders)
            if (h.number == number && !h.letGo.try_wait())
                h.letGo.count_down();
    }

    std::vector<unsigned> entered() const {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    bool waitForEntered(std::size_t count) const {
        return vxtest::waitUntil([&] { return entered().size() >= count; });
    }
    unsigned gaveUp() const { return m_gaveUp.load(); }

  private:
    struct Holder {
        explicit Holder(unsigned n) : number(n) {}
        unsigned number;
        std::latch letGo{1};
        std::thread thread;
    };

    void run(Holder& h, Hold hold) {
        if (hold == Hold::ExclusiveForAWhile && !m_guard.try_lock_for(kWhile)) {
            m_gaveUp.fetch_add(1);
            return;
        }
        if (hold == Hold::Shared)
            m_guard.lock_shared();
        else if (hold == Hold::Exclusive)
            m_guard.lock();
        {
            std::lock_guard lock(m_mutex);
            m_entered.push_back(h.number);
        }
        h.letGo.wait();
        if (hold == Hold::Shared)
            m_guard.unlock_shared();
        else
            m_guard.unlock();
    }

    CFairSharedMutex& m_guard;
    std::list<Holder> m_holders;
    mutable std::mutex m_mutex;
    std::vector<unsigned> m_entered;
    std::atomic<unsigned> m_gaveUp{0};
};

TEST(FairSharedMutex, LetsWaitersInInArrivalOrderAndReadersThatFollowEachOtherTogether) {
    CFairSharedMutex guard;
    guard.lock(); // a reopen in progress
    Holders holders(guard);
    holders.queue(1, Hold::Shared);
    holders.queue(2, Hold::Shared);
    holders.queue(3, Hold::Exclusive);
    holders.queue(4, Hold::Shared); // a request behind a waiting reopen waits for it
    guard.unlock();

    ASSERT_TRUE(holders.waitForEntered(2));
    std::vector<unsigned> first = holders.entered();
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(guard.waiting(), 2u); // 3 waits for both readers, 4 behind it

    holders.letGo(1);
    holders.letGo(2);
    ASSERT_TRUE(holders.waitForEntered(3));
    EXPECT_EQ(holders.entered().back(), 3u);
    EXPECT_EQ(guard.waiting(), 1u); // 4 stays out while 3 holds the lock alone

    holders.letGo(3);
    ASSERT_TRUE(holders.waitForEntered(4));
    EXPECT_EQ(holders.entered().back(), 4u);
}

TEST(FairSharedMutex, AWriterThatGivesUpLetsThoseBehindItIn) {
    CFairSharedMutex guard;
    guard.lock_shared(); // a request that outlasts the reopen's patience
    Holders holders(guard);
    holders.queue(1, Hold::ExclusiveForAWhile);
    holders.queue(2, Hold::Shared);

    ASSERT_TRUE(holders.waitForEntered(1));
    EXPECT_EQ(holders.entered(), std::vector<unsigned>{2});
    EXPECT_EQ(holders.gaveUp(), 1u);
    EXPECT_EQ(guard.waiting(), 0u);
    holders.letGo(2);
    guard.unlock_shared();

    // Free again: a writer gets in at once.
    EXPECT_TRUE(guard.try_lock_for(std::chrono::milliseconds(0)));
    guard.unlock();
}

} // namespace
