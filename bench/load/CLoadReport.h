#pragma once

#include "CTransfer.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

namespace bench {

// The figures of a whole run, taken from every finished transfer.
class CLoadReport {
public:
    void add(const CTransfer& transfer);
    void setWallTime(monotonic_clock::duration wall) { m_wall = wall; }

    uint64_t failures() const { return m_failures; }
    // One line of key=value, or one JSON object.
    void print(std::ostream& out, bool json) const;

private:
    uint64_t m_transfers = 0;
    uint64_t m_ok = 0;
    uint64_t m_failures = 0;
    uint64_t m_vanished = 0;
    uint64_t m_bytes = 0;
    uint64_t m_retransmits = 0;
    monotonic_clock::duration m_maxStall{};
    monotonic_clock::duration m_wall{};
    // The time of every transfer that completed.
    std::vector<monotonic_clock::duration> m_times;
};

} // namespace bench
