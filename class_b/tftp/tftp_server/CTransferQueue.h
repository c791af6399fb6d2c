#pragma once

#include "tftp_interfaces/CState.h"

#include <cstddef>
#include <memory>
#include <vector>

// The engine's deadline queue: a binary heap of transfers whose first entry is the one with the earliest
// deadline (the time of its last send plus its time-out); of equal deadlines the record at the lower
// address comes first. The order reads the records' current values, so a record whose deadline changes
// while queued keeps its place until the heap next moves it.
class CTransferQueue {
public:
    void push(const CStatePtr& state);
    // Takes the first entry out into result; null when the queue is empty.
    void pop(CStatePtr& result);
    size_t size() const { return m_heap.size(); }
    bool empty() const { return m_heap.empty(); }

    static CState::time_point deadline(const CState& state);

private:
    // Whether a comes after b.
    struct CLater {
        bool operator()(const std::unique_ptr<CStatePtr>& a, const std::unique_ptr<CStatePtr>& b) const;
    };

    // Holders, so that sifting moves them instead of counting references up and down.
    std::vector<std::unique_ptr<CStatePtr>> m_heap;
};
