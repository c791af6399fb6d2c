#pragma once

#include "tftp_server/CTransfer.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <utility>

// The deadline queue: every admitted transfer that the engine has not dropped yet, ordered by the time at
// which it must be looked at next and then by its number. The queue owns the transfers. A transfer whose
// time changes is moved to its new place at once (reschedule), without allocating. Most changes put a
// deadline off by a time-out as each packet comes and goes: postpone only notes those, and the transfer
// moves once the time it is filed under has come (settle), so that a packet costs no reordering: a
// transfer moves about once per time-out however many packets it carries.
class CTransferQueue {
public:
    CTransferQueue() = default;
    CTransferQueue(const CTransferQueue&) = delete;
    CTransferQueue& operator=(const CTransferQueue&) = delete;

    // Enters the transfer with its due time and gives it back as a plain pointer.
    CTransfer* push(std::unique_ptr<CTransfer> transfer, int64_t due);
    // Moves a queued transfer to the new due time.
    void reschedule(CTransfer& transfer, int64_t due);
    // A new due time: an earlier one moves the transfer at once, a later one only when it comes first.
    void postpone(CTransfer& transfer, int64_t due);
    // The first transfer by the time it is filed under (which may lie before its due time), or null.
    CTransfer* front() const { return m_entries.empty() ? nullptr : m_entries.begin()->second.get(); }
    // Moves the transfers whose filing time has come but whose due time was put off to their places;
    // the first transfer afterwards (due when it is filed, or filed after now), or null.
    CTransfer* settle(int64_t now);
    // Takes the first transfer out; null when the queue is empty.
    std::unique_ptr<CTransfer> pop();
    // Takes the given queued transfer out.
    std::unique_ptr<CTransfer> remove(CTransfer& transfer);
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    // The diagnostic listing, in queue order; the queue stays as it is.
    void dump(std::ostream& out, int64_t now) const;

private:
    using key_t = std::pair<int64_t, uint32_t>;
    static key_t _key(const CTransfer& transfer) { return {transfer.queuedAt, transfer.state->id()}; }
    // Files the extracted node under the transfer's due time.
    void _file(CTransfer& transfer, int64_t due);

    std::map<key_t, std::unique_ptr<CTransfer>> m_entries;
};
