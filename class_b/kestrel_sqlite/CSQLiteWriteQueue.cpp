/*
 * Hands out one queue per device and inode, and lets writers through it one at a time by ticket
 * number.
 */
#include "kestrel_sqlite/CSQLiteWriteQueue.h"

#include <algorithm>
#include <map>
#include <utility>

std::shared_ptr<CSQLiteWriteQueue> CSQLiteWriteQueue::forFile(uint64_t device, uint64_t inode) {
    static std::mutex lock;
    static std::map<std::pair<uint64_t, uint64_t>, std::weak_ptr<CSQLiteWriteQueue>> queues;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<CSQLiteWriteQueue> queue = queues[{device, inode}].lock();
    if (!queue) {
        // Files closed meanwhile leave entries behind; a new file is the time to drop them.
        std::erase_if(queues, [](const auto& entry) { return entry.second.expired(); });
        queue = std::make_shared<CSQLiteWriteQueue>();
        queues[{device, inode}] = queue;
    }
    return queue;
}

bool CSQLiteWriteQueue::enter(clock::time_point giveUp) {
    std::unique_lock<std::mutex> guard(m_lock);
    const uint64_t ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    // The condition is tested before the clock, so a free queue admits a writer even when giveUp
    // has already passed.
    const bool turn = m_turn.wait_until(guard, giveUp, [&] { return !m_busy && m_waiting.front() == ticket; });
    if (!turn) {
        // The ticket may stand anywhere in the queue; left there, it would block all the later
        // ones once it came to the front.
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
        // The writer behind may be first now.
        m_turn.notify_all();
        return false;
    }
    m_waiting.pop_front();
    m_busy = true;
    return true;
}

void CSQLiteWriteQueue::leave() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_busy = false;
    }
    // All waiters share one condition variable and only the front ticket may go on, so waking a
    // single one could wake the wrong one.
    m_turn.notify_all();
}
