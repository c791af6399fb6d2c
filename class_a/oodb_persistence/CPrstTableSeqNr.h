#pragma once

#include "standard/CGeneralPtr.h"

#include <cstdint>

// The number of database proxies made so far in one persistence context: each proxy takes the value
// at its build as its table number. Shared through CPrstTableSeqNrPtr, which locks it per access.
class CPrstTableSeqNr {
public:
    explicit CPrstTableSeqNr(int32_t value = 0) : m_value(value) {}
    CPrstTableSeqNr(const CPrstTableSeqNr& other) : m_value(other.m_value) {}
    CPrstTableSeqNr& operator=(const CPrstTableSeqNr& other) = default;
    virtual ~CPrstTableSeqNr();

    int32_t value() const { return m_value; }
    void increment() { ++m_value; }

private:
    int32_t m_value;
    int32_t m_reserved = 0;
};

using CPrstTableSeqNrPtr = hlx::CGeneralPtr<CPrstTableSeqNr, hlx::CMTOwnerPolicy, hlx::CMethodLockPolicy,
                                            hlx::CNoObjectLockPolicy, hlx::CConstructorDeepCopyPolicy, hlx::CLockProxy>;
