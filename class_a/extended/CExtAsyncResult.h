#pragma once

#include "extended/CAsyncResult.h"
#include "extended/CExceptionFacade.h"

class CMasterController;

// A result that also reports success and carries the failed command's exception chain back to the
// waiting thread. The command writes both before it completes the result; the sender reads them after
// wait() returned.
template <class T>
class CExtAsyncResult : public CAsyncResult<T> {
public:
    using facade_ptr_t = hlx::CGeneralPtr<CExceptionFacade, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>;

    CExtAsyncResult(T* value, CMasterController* controller)
        : CAsyncResult<T>(value), m_exceptions(new CExceptionFacade(controller)), m_succeeded(new bool(false)) {}
    CExtAsyncResult(const CExtAsyncResult&) = default;
    CExtAsyncResult& operator=(const CExtAsyncResult&) = default;
    ~CExtAsyncResult() override {
        if (m_exceptions.unique())
            m_exceptions.get()->clear();
    }

    bool succeeded() const { return *m_succeeded.get(); }
    void setSucceeded(bool flag) { *m_succeeded.get() = flag; }
    facade_ptr_t exception() const { return m_exceptions; }
    // The result's chain becomes a copy of the facade's.
    void setException(const CExceptionFacade& facade) { *m_exceptions.get() = facade; }

private:
    facade_ptr_t m_exceptions;
    hlx::CGeneralPtr<bool, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy> m_succeeded;
};
