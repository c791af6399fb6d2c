#include "tftp_server/CTransferQueue.h"

#include <algorithm>
#include <chrono>
#include <functional>

CState::time_point CTransferQueue::deadline(const CState& state) {
    return state.lastSent() + std::chrono::microseconds(state.timeout());
}

// An empty entry comes first, so that the engine drops it at once.
bool CTransferQueue::CLater::operator()(const std::unique_ptr<CStatePtr>& a,
                                        const std::unique_ptr<CStatePtr>& b) const {
    const CState* first = a->get();
    const CState* second = b->get();
    if (first == nullptr || second == nullptr)
        return second == nullptr && first != nullptr;
    const CState::time_point firstDeadline = deadline(*first);
    const CState::time_point secondDeadline = deadline(*second);
    if (firstDeadline != secondDeadline)
        return firstDeadline > secondDeadline;
    return std::greater<const CState*>()(first, second);
}

void CTransferQueue::push(const CStatePtr& state) {
    m_heap.push_back(std::make_unique<CStatePtr>(state));
    std::push_heap(m_heap.begin(), m_heap.end(), CLater());
}

void CTransferQueue::pop(CStatePtr& result) {
    if (m_heap.empty()) {
        result = CStatePtr();
        return;
    }
    std::pop_heap(m_heap.begin(), m_heap.end(), CLater());
    result = *m_heap.back();
    m_heap.pop_back();
}
