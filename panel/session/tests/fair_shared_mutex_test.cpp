// The link guard's lock: waiters are let in in the order they came; readers that follow each other go
// in together; a writer that gives up leaves no gap in the queue.
#include "lock_holders.h"
#include "session/fair_shared_mutex.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

enum class Hold { Shared, Exclusive, ExclusiveForAWhile };
// Long enough for the test to see the writer queued before it gives up.
constexpr std::chrono::milliseconds kWhile{2000};

// Holders of the guard, each of its own kind; arrival order is known because each is seen standing in
// the queue before the next one starts.
class Holders : public vxtest::LockHolders {
  public:
    explicit Holders(CFairSharedMutex& guard)
        : LockHolders([this](unsigned n) { return take(n); }, [this](unsigned n) { give(n); }),
          m_guard(guard) {}
    ~Holders() { finish(); }

    void queue(unsigned number, Hold hold) {
        const unsigned before = m_guard.waiting();
        m_holds[number] = hold;
        start(number);
        ASSERT_TRUE(vxtest::waitUntil([&] { return m_guard.waiting() == before + 1; }));
    }

  private:
    bool take(unsigned n) {
        switch (m_holds.at(n)) {
        case Hold::Shared:
            m_guard.lock_shared();
            return true;
        case Hold::Exclusive:
            m_guard.lock();
            return true;
        case Hold::ExclusiveForAWhile:
            return m_guard.try_lock_for(kWhile);
        }
        return false;
    }
    void give(unsigned n) {
        if (m_holds.at(n) == Hold::Shared)
            m_guard.unlock_shared();
        else
            m_guard.unlock();
    }

    CFairSharedMutex& m_guard;
    std::array<Hold, 8> m_holds{}; // each set before its holder starts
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
    EXPECT_TRUE(vxtest::waitUntil([&] { return holders.refused() == 1; }));
    EXPECT_EQ(guard.waiting(), 0u);
    holders.finish();
    guard.unlock_shared();

    // Free again: a writer gets in at once.
    EXPECT_TRUE(guard.try_lock_for(std::chrono::milliseconds(0)));
    guard.unlock();
}

} // namespace
