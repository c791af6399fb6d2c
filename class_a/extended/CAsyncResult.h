#pragma once

#include "standard/CGeneralPtr.h"
#include "standard/CMREvent.h"

// A value that a command fills on its task's thread, with the event that tells the sender it is
// complete. Copies share the value and the event; a result is completed once.
template <class T>
class CAsyncResult : public hlx::CGeneralPtr<T, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy> {
public:
    // Takes ownership of the heap value.
    explicit CAsyncResult(T* value)
        : hlx::CGeneralPtr<T, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>(value), m_completion(new hlx::CMREvent) {}
    CAsyncResult(const CAsyncResult&) = default;
    CAsyncResult& operator=(const CAsyncResult&) = default;
    ~CAsyncResult() override = default;

    // Blocks until the result is complete; 0 once it is.
    virtual int wait() { return m_completion.get()->wait(); }
    // Releases every present and later waiter.
    virtual int signal() { return m_completion.get()->signal(); }

private:
    hlx::CGeneralPtr<hlx::CMREvent, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy> m_completion;
};
