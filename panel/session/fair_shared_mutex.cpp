/*
 * Grants shared and exclusive holds in queue order. Every caller, even on a free lock, queues a
 * Waiter in takeTurn; admitFromFront removes it and records the hold on its behalf, so a woken
 * thread already owns the lock. Arrivals, releases and expired waits all call admitFromFront,
 * which needs m_mutex held.
 */
#include "session/fair_shared_mutex.h"

#include <algorithm>

void CFairSharedMutex::admitFromFront() {
    bool admittedAny = false;
    // With shared, shared, exclusive, shared queued on a free lock, the first two go in, the
    // exclusive one ends the loop, and the last stays behind it.
    while (!m_queue.empty() && !m_exclusiveHeld) {
        Waiter& front = *m_queue.front();
        if (front.exclusive) {
            if (m_sharedHolders != 0)
                break;
            m_exclusiveHeld = true;
        } else {
            ++m_sharedHolders;
        }
        front.admitted = true;
        m_queue.pop_front();
        admittedAny = true;
    }
    // All waiters share one condition variable, so waking a single one could pick a thread that
    // was not admitted.
    if (admittedAny)
        m_admitted.notify_all();
}

bool CFairSharedMutex::takeTurn(bool exclusive, std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(m_mutex);
    Waiter waiter{exclusive};
    m_queue.push_back(&waiter);
    admitFromFront();
    const auto admitted = [&] { return waiter.admitted; };
    if (!limit) {
        m_admitted.wait(lock, admitted);
        return true;
    }
    if (m_admitted.wait_for(lock, *limit, admitted))
        return true;
    // Not admitted means still queued, so the search finds it. The entry must go before this frame
    // ends, because the queue points into it.
    m_queue.erase(std::find(m_queue.begin(), m_queue.end(), &waiter));
    admitFromFront(); // those behind may have waited only for this one
    return false;
}

void CFairSharedMutex::lock() {
    takeTurn(true, std::nullopt);
}

bool CFairSharedMutex::try_lock_for(std::chrono::milliseconds wait) {
    return takeTurn(true, wait);
}

void CFairSharedMutex::unlock() {
    std::lock_guard lock(m_mutex);
    m_exclusiveHeld = false;
    admitFromFront();
}

void CFairSharedMutex::lock_shared() {
    takeTurn(false, std::nullopt);
}

void CFairSharedMutex::unlock_shared() {
    std::lock_guard lock(m_mutex);
    --m_sharedHolders;
    admitFromFront();
}

unsigned CFairSharedMutex::waiting() const {
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_queue.size());
}
