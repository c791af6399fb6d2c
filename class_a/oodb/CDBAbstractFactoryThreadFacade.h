#pragma once

#include "oodb/CDBAbstractFactoryFacade.h"

// A facade bound to the context of the thread that cloned it, for an object that works on that
// thread's behalf: it creates through that thread's abstract factory whichever thread calls it,
// keeps its own database proxy, and refuses every change of the registrations.
class CDBAbstractFactoryThreadFacade : public CDBAbstractFactoryFacade {
public:
    // The context stays the parent's; it must outlive this facade.
    CDBAbstractFactoryThreadFacade(CDBController* controller, CDBAbstractFactoryContext* context);

    void dbProxy(CDBDatabaseProxyI* proxy) override;
    ~CDBAbstractFactoryThreadFacade() override;
    // Null until dbProxy.
    CDBDatabaseProxyI* threadDBProxy() override;
    CDBAbstractFactoryContext* context() override;
    CDBAbstractFactoryThreadFacade* cloneForThread() override;
    void deRegisterFactory() override;
    void registerAbstractFactory(CDBBaseSession* session, CIDBAbstractFactory* factory, void* argument) override;
    int32_t registerFactory(int32_t index, CIDBFactoryEntry* entry) override;

private:
    CDBAbstractFactoryContext* m_context;
    CDBDatabaseProxyI* m_proxy = nullptr;
};
