#pragma once

#include "standard/CException.h"
#include "standard/CGeneralPtr.h"

namespace hlx {

// A thread's exception stack, where handlers keep exceptions for later reporting
// (CException::addToStack). The service framework implements it.
class CIExceptionFacade {
public:
    virtual ~CIExceptionFacade();

    // Appends the exception and keeps the pointer; reports no failure of its own.
    virtual void push(CGeneralPtr<CException, CMTOwnerPolicy, CNoMethodLockPolicy> exception) = 0;
};

} // namespace hlx
