/*
 * Runs each holder on its own thread, which takes through one callback, records its entry, waits
 * to be let go and gives back through the other.
 */
#include "lock_holders.h"

#include "wait_until.h"

namespace vxtest {

LockHolders::LockHolders(std::function<bool(unsigned)> take, std::function<void(unsigned)> give)
    : m_take(std::move(take)), m_give(std::move(give)) {}

void LockHolders::finish() {
    // Let all go before joining any: a thread may be blocked in m_take until another holder gives.
    for (auto& h : m_holders)
        letGo(h.number);
    for (auto& h : m_holders)
        if (h.thread.joinable())
            h.thread.join();
}

void LockHolders::start(unsigned number) {
    // The thread keeps this reference, so growing m_holders must not move its elements.
    Holder& h = m_holders.emplace_back(number);
    h.thread = std::thread([this, &h] {
        if (!m_take(h.number)) {
            m_refused.fetch_add(1);
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_entered.push_back(h.number);
        }
        h.letGo.wait();
        m_give(h.number);
    });
}

void LockHolders::letGo(unsigned number) {
    // finish() also reaches holders let go earlier; try_wait() keeps them from being counted down
    // twice.
    for (auto& h : m_holders)
        if (h.number == number && !h.letGo.try_wait())
            h.letGo.count_down();
}

std::vector<unsigned> LockHolders::entered() const {
    std::lock_guard lock(m_mutex);
    return m_entered;
}

bool LockHolders::waitForEntered(std::size_t count) const {
    // Holders that have since given back still count.
    return waitUntil([&] { return entered().size() >= count; });
}

} // namespace vxtest
