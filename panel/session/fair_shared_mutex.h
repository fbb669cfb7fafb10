#pragma once
// A reader/writer lock that serves its waiters in the order they came. Shared holders that follow each
// other in the queue go in together; an exclusive waiter holds back every later arrival until it has had
// its turn, and is held back by every earlier one.
//
// The library's own reader/writer lock lets readers pass a waiting writer, and a thread that just let go
// can take the lock again before a waiter wakes: a device request would then wait behind requests that
// came after it, and a reopen of a lost link behind a stream of requests.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

class CFairSharedMutex {
  public:
    CFairSharedMutex() = default;
    CFairSharedMutex(const CFairSharedMutex&) = delete;
    CFairSharedMutex& operator=(const CFairSharedMutex&) = delete;

    void lock();
    // Gives up its place in the queue when the wait runs out.
    bool try_lock_for(std::chrono::milliseconds wait);
    void unlock();

    void lock_shared();
    void unlock_shared();

    // Callers waiting right now (tests watch the queue fill).
    unsigned waiting() const;

  private:
    struct Waiter {
        bool exclusive = false;
        bool admitted = false;
    };
    // Lets in, from the front of the queue, everyone the current holders leave room for.
    void admitFromFront();
    // Queues and waits, without limit or for at most limit; false when the wait ran out.
    bool takeTurn(bool exclusive, std::optional<std::chrono::milliseconds> limit);

    mutable std::mutex m_mutex;
    std::condition_variable m_admitted;
    std::deque<Waiter*> m_queue; // each waiter lives on its own thread's stack while it waits
    unsigned m_sharedHolders = 0;
    bool m_exclusiveHeld = false;
};
