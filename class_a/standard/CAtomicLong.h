#pragma once

#include "standard/CNRMutex.h"

#include <atomic>
#include <cstdint>

namespace hlx {

// A 32-bit counter whose read-modify-write operations are atomic and wrap in two's complement.
class CAtomicLong {
public:
    explicit CAtomicLong(int32_t initial) : m_value(initial) {}
    virtual ~CAtomicLong() = default;
    CAtomicLong(const CAtomicLong&) = delete;
    CAtomicLong& operator=(const CAtomicLong&) = delete;

    int32_t value() { return m_value.fetch_add(0); }
    // Each returns the new value.
    int32_t increment() { return add(1); }
    int32_t decrement() { return subtract(1); }
    int32_t add(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(m_value.fetch_add(n)) + uint32_t(n)); }
    int32_t subtract(int32_t n) {
        return static_cast<int32_t>(static_cast<uint32_t>(m_value.fetch_sub(n)) - uint32_t(n));
    }

    void setMinusOne() { _store(-1); }
    void setZero() { _store(0); }

private:
    void _store(int32_t value);

    std::atomic<int32_t> m_value;
    CNRMutex m_lock;
};

} // namespace hlx
