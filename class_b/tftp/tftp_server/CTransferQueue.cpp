/*
 * Keeps the transfers in a map sorted by filing time, with the transfer's number breaking ties.
 * The key is computed from the transfer's own fields, so neither may change while its entry is in
 * the map, or later lookups would miss it. The due time may run ahead of the filing time, and
 * settle closes that gap for the transfers at the front.
 */
#include "tftp_server/CTransferQueue.h"

CTransfer* CTransferQueue::push(std::unique_ptr<CTransfer> transfer, int64_t due) {
    CTransfer* plain = transfer.get();
    plain->due = due;
    plain->queuedAt = due;
    // Numbers are unique among living transfers until the 32-bit counter wraps; a twin then waits a
    // microsecond longer rather than taking the other's place.
    while (m_entries.count(_key(*plain)) != 0)
        plain->due = ++plain->queuedAt;
    m_entries.emplace(_key(*plain), std::move(transfer));
    return plain;
}

void CTransferQueue::_file(CTransfer& transfer, int64_t due) {
    auto node = m_entries.extract(_key(transfer));
    if (node.empty())
        return;
    transfer.due = due;
    transfer.queuedAt = due;
    while (m_entries.count(_key(transfer)) != 0)
        transfer.due = ++transfer.queuedAt;
    node.key() = _key(transfer);
    m_entries.insert(std::move(node));
}

void CTransferQueue::reschedule(CTransfer& transfer, int64_t due) {
    // Both times count: after a postpone to 500 the due time already matches, yet the transfer may
    // still be filed under 100.
    if (transfer.due == due && transfer.queuedAt == due)
        return;
    _file(transfer, due);
}

void CTransferQueue::postpone(CTransfer& transfer, int64_t due) {
    // Filed under 100 and due at 500, a transfer put to 300 stays where it is; put to 50 it must
    // move, or it would come up too late.
    if (due >= transfer.queuedAt)
        transfer.due = due;
    else
        _file(transfer, due);
}

CTransfer* CTransferQueue::settle(int64_t now) {
    while (CTransfer* first = front()) {
        // Refiling makes both times equal, so a transfer moves at most once per call and the loop
        // ends.
        if (first->queuedAt >= first->due || first->queuedAt > now)
            return first;
        _file(*first, first->due);
    }
    return nullptr;
}

std::unique_ptr<CTransfer> CTransferQueue::pop() {
    if (m_entries.empty())
        return nullptr;
    auto node = m_entries.extract(m_entries.begin());
    return std::move(node.mapped());
}

std::unique_ptr<CTransfer> CTransferQueue::remove(CTransfer& transfer) {
    auto node = m_entries.extract(_key(transfer));
    if (node.empty())
        return nullptr;
    return std::move(node.mapped());
}

void CTransferQueue::dump(std::ostream& out, int64_t now) const {
    out << "--- pqueue state --- \n"
        << "count: " << m_entries.size() << "\n\n";
    size_t number = 0;
    for (const auto& entry : m_entries) {
        const CTransfer& transfer = *entry.second;
        const CState& state = *transfer.state.get();
        const int64_t lastSent = CEngineClock::micros(state.lastSent());
        out << "Entry " << ++number << ":\n"
            << "  " << state.peer().string() << "\n"
            << "  ptr          : " << static_cast<const void*>(&state) << "\n"
            << "  block        : " << state.block() << "\n"
            << "  last_serviced: " << lastSent << "\n"
            << "  timeout      : " << state.timeout() << "\n"
            << "  current_time : " << now << "\n"
            << "  priority     : " << transfer.due - now << "\n";
    }
    out << "--- end pqueue state --- \n";
}
