/*
 * Keeps a fixed set of slots busy until the configured number of transfers has been run. The loop
 * in run waits for a readable socket or the earliest deadline, passes the event to the slot's
 * transfer, and then lets _settle requeue or replace it. A slot in use is in both the epoll set
 * and m_deadlines, and m_running counts such slots, so the loop ends when the last one empties.
 */
#include "CLoadRunner.h"

#include "common/tftp_wire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/epoll.h>

namespace bench {

// The slots are allocated once and must never be resized: the epoll set and m_deadlines hold their
// addresses. There are no more slots than transfers, so 100 at a time with a count of 3 makes 3.
CLoadRunner::CLoadRunner(const CLoadConfig& config, std::string_view content)
    : m_config(config), m_content(content), m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
      m_slots(static_cast<size_t>(std::min(config.concurrency, config.count))), m_buffer(maxDatagram + 1) {
    if (!m_epoll.valid())
        throw std::runtime_error(std::string("cannot create an epoll set: ") + std::strerror(errno));
}

CLoadReport CLoadRunner::run(std::ostream& errors) {
    m_errors = &errors;
    const instant_t begin = monotonic_clock::now();
    for (CSlot& slot : m_slots)
        _start(slot, begin);

    epoll_event events[256];
    while (m_running > 0) {
        const int ready = ::epoll_wait(m_epoll.get(), events, 256, _waitMilliseconds(monotonic_clock::now()));
        // After an interrupted wait ready is -1, so the event loop is skipped and only deadlines
        // are handled.
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("epoll_wait failed: ") + std::strerror(errno));
        const instant_t now = monotonic_clock::now();
        for (int i = 0; i < ready; ++i) {
            CSlot& slot = *static_cast<CSlot*>(events[i].data.ptr);
            if (!slot.transfer || slot.transfer->outcome() != CTransfer::outcome_t::running)
                continue;
            // One datagram is read per event. The set is level-triggered, so a socket with more
            // waiting is reported again by the next wait.
            slot.transfer->onReadable(now, m_buffer.data(), m_buffer.size());
            _settle(slot, now);
        }
        _expire(now);
    }
    m_report.setWallTime(monotonic_clock::now() - begin);
    return m_report;
}

void CLoadRunner::_start(CSlot& slot, instant_t now) {
    // A transfer that fails at once frees its slot for the next one.
    while (m_nextIndex < m_config.count) {
        slot.transfer.emplace(m_config, m_content, m_nextIndex++);
        slot.transfer->start(now);
        if (slot.transfer->outcome() == CTransfer::outcome_t::running) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.ptr = &slot;
            if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, slot.transfer->fd(), &event) != 0)
                throw std::runtime_error(std::string("epoll_ctl failed: ") + std::strerror(errno));
            slot.armed = slot.transfer->deadline();
            slot.queued = m_deadlines.insert(m_deadlines.end(), &slot);
            ++m_running;
            return;
        }
        m_report.add(*slot.transfer);
        *m_errors << "transfer " << slot.transfer->index() << " failed: " << slot.transfer->reason() << "\n";
    }
    slot.transfer.reset();
}

void CLoadRunner::_settle(CSlot& slot, instant_t now) {
    CTransfer& transfer = *slot.transfer;
    if (transfer.outcome() == CTransfer::outcome_t::running) {
        // An unchanged deadline means the packet brought no progress, so the slot keeps its place.
        // The splice moves the node without invalidating slot.queued.
        if (transfer.deadline() != slot.armed) {
            slot.armed = transfer.deadline();
            m_deadlines.splice(m_deadlines.end(), m_deadlines, slot.queued);
        }
        return;
    }
    // Closing the socket has taken it out of the epoll set.
    m_deadlines.erase(slot.queued);
    --m_running;
    // The result must be read before _start, which replaces the transfer that this reference
    // points to and may overwrite slot.queued.
    m_report.add(transfer);
    if (transfer.outcome() == CTransfer::outcome_t::failed)
        *m_errors << "transfer " << transfer.index() << " failed: " << transfer.reason() << "\n";
    _start(slot, now);
}

void CLoadRunner::_expire(instant_t now) {
    // onDeadline either arms a later deadline or ends the transfer, and _settle then moves or
    // removes the front, so the loop advances as long as the retry time is above zero.
    while (!m_deadlines.empty() && m_deadlines.front()->transfer->deadline() <= now) {
        CSlot& slot = *m_deadlines.front();
        slot.transfer->onDeadline(now);
        _settle(slot, now);
    }
}

int CLoadRunner::_waitMilliseconds(instant_t now) const {
    if (m_deadlines.empty())
        return -1;
    const auto left = m_deadlines.front()->transfer->deadline() - now;
    if (left <= monotonic_clock::duration::zero())
        return 0;
    // Rounded up, so the wait never wakes just before the deadline.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

} // namespace bench
