#include "extended/CMasterController.h"

#include <memory>

CMasterController::CMasterController() : m_taskRegistry(new CTaskRegistry) {}

CMasterController::~CMasterController() {
    for (CExceptionFacade* facade : m_facades.removeAll())
        delete facade;
}

CExceptionFacade* CMasterController::exceptionFacade() {
    // Only the calling thread inserts its own entry, so nothing can come between the test and the insert.
    if (m_facades.exists())
        return m_facades.get();
    auto facade = std::make_unique<CExceptionFacade>(this);
    m_facades.insert(facade.get());
    return facade.release();
}

CTaskRegistryPtr CMasterController::taskRegistry() {
    return m_taskRegistry;
}
