/*
 * Pushes a clone of an exception onto a given stack unless the exception is already marked as
 * stacked.
 */
#include "standard/CIExceptionFacade.h"

namespace hlx {

CIExceptionFacade::~CIExceptionFacade() = default;

void CException::addToStack(CIExceptionFacade* stack) {
    if (m_stacked || stack == nullptr)
        return;
    stack->push(CGeneralPtr<CException, CMTOwnerPolicy, CNoMethodLockPolicy>(clone()));
    m_stacked = true;
}

} // namespace hlx
