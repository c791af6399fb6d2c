/*
 * Gives one thread's context and database proxy to code that expects a full factory facade. The
 * constructor fixes the context, dbProxy fills in the proxy later, and the getters hand back these
 * stored pointers without looking at the calling thread. The calls that would clone the facade or
 * change registrations end in CDBException<13>, so such work has to go through the parent facade.
 */
#include "oodb/CDBAbstractFactoryThreadFacade.h"

#include "oodb/CDBException.h"

namespace {
// The reason text shared by the two register methods; cloning and deregistering give reasons of
// their own.
const char* const kOnlyParentInstances = "An abstract factory thread facade can only use instances that have been "
                                         "registered in its parent abstract factory facade.";
} // namespace

CDBAbstractFactoryThreadFacade::CDBAbstractFactoryThreadFacade(CDBController* controller,
                                                               CDBAbstractFactoryContext* context)
    : CDBAbstractFactoryFacade(controller), m_context(context) {}

// Deletes neither the context nor the database proxy: both are borrowed pointers.
CDBAbstractFactoryThreadFacade::~CDBAbstractFactoryThreadFacade() = default;

void CDBAbstractFactoryThreadFacade::dbProxy(CDBDatabaseProxyI* proxy) {
    m_proxy = proxy;
}

CDBDatabaseProxyI* CDBAbstractFactoryThreadFacade::threadDBProxy() {
    return m_proxy;
}

CDBAbstractFactoryContext* CDBAbstractFactoryThreadFacade::context() {
    return m_context;
}

// Has no return statement because raise leaves by exception, so a caller gets no pointer to check
// for null.
CDBAbstractFactoryThreadFacade* CDBAbstractFactoryThreadFacade::cloneForThread() {
    hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryThreadFacade::cloneForThread"),
                                 HLX_MSG("Unable to create a thread-specific clone."),
                                 HLX_MSG("Only a parent abstract factory facade can create thread specific clones."));
}

void CDBAbstractFactoryThreadFacade::deRegisterFactory() {
    hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryThreadFacade::deRegisterFactory"),
                                 HLX_MSG("Unable to deregister a database factory."), HLX_MSG("Nothing to deregister."));
}

// None of the arguments is read before the throw, so the session, the factory and the argument
// stay as the caller passed them.
void CDBAbstractFactoryThreadFacade::registerAbstractFactory(CDBBaseSession* session, CIDBAbstractFactory* factory,
                                                             void* argument) {
    hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryThreadFacade::registerAbstractFactory"),
                                 HLX_MSG("Unable to register a database abstract factory."),
                                 HLX_MSG(kOnlyParentInstances));
}

int32_t CDBAbstractFactoryThreadFacade::registerFactory(int32_t index, CIDBFactoryEntry* entry) {
    hlx::raise<CDBException<13>>(HLX_SITE("CDBAbstractFactoryThreadFacade::registerFactory"),
                                 HLX_MSG("Unable to register a database factory."), HLX_MSG(kOnlyParentInstances));
}
