#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// The writers of one database file in this process, served in the order they came. SQLite's own wait
// for the write lock polls with growing sleeps, and a connection that commits and begins again at once
// wins nearly every time: with commits that take a few milliseconds to reach the disk, another session
// of the same process waited out its whole busy time-out. Connections queue here before they take the
// lock, so each waits for the writers before it only. SQLite's lock still decides; the queue only
// orders this process's turns, and other processes meet SQLite's own wait.
class CSQLiteWriteQueue {
public:
    using clock = std::chrono::steady_clock;

    // The queue of the file that the descriptor's device and inode name; one per file in the process.
    static std::shared_ptr<CSQLiteWriteQueue> forFile(uint64_t device, uint64_t inode);

    // Waits for the turn after every writer that came earlier; false when the time ran out first.
    bool enter(clock::time_point giveUp);
    // Ends the turn that enter gave.
    void leave();

private:
    std::mutex m_lock;
    std::condition_variable m_turn;
    std::deque<uint64_t> m_waiting;
    uint64_t m_nextTicket = 0;
    bool m_busy = false;
};
