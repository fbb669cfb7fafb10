// Numbered threads that each take a lock, note their number once in and hold the lock until the test
// lets them go: for tests of the order in which a lock lets its waiters in.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <latch>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vxtest {

class LockHolders {
  public:
    // take(n) waits for the lock and returns false when refused (the holder then ends at once);
    // give(n) lets it go again.
    LockHolders(std::function<bool(unsigned)> take, std::function<void(unsigned)> give);
    ~LockHolders() { finish(); }
    LockHolders(const LockHolders&) = delete;
    LockHolders& operator=(const LockHolders&) = delete;

    void start(unsigned number);
    void letGo(unsigned number);
    // Lets every holder go and waits for all of them; a derived class whose take or give use its own
    // members calls it in its destructor.
    void finish();

    std::vector<unsigned> entered() const; // numbers in the order they got the lock
    bool waitForEntered(std::size_t count) const;
    unsigned refused() const { return m_refused.load(); }

  private:
    struct Holder {
        explicit Holder(unsigned n) : number(n) {}
        unsigned number;
        std::latch letGo{1};
        std::thread thread;
    };

    std::function<bool(unsigned)> m_take;
    std::function<void(unsigned)> m_give;
    std::list<Holder> m_holders;
    mutable std::mutex m_mutex;
    std::vector<unsigned> m_entered;
    std::atomic<unsigned> m_refused{0};
};

} // namespace vxtest
