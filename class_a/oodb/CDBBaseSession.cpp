/*
 * Holds what one session shares: its parameters, its named result prototypes, a master visitor for
 * each number and a thread facade. Visitors and the facade are made through the controller's
 * facade, so the controller must outlive those calls. Transaction notifications go from here
 * through each prototype's data pointer to its proxy.
 */
#include "oodb/CDBBaseSession.h"

#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBAbstractFactoryThreadFacade.h"
#include "oodb/CDBController.h"
#include "oodb/CDBException.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CDBTransactionVisitor.h"

CDBBaseSession::CDBBaseSession(CDBController* controller) : m_parameters(false), m_controller(controller) {}

CDBBaseSession::CDBBaseSession(const hlx::CStringMap& parameters, CDBController* controller)
    : m_parameters(parameters), m_controller(controller) {}

// Deletes the master visitors and the thread facade. Registered prototypes are not deleted, so
// whoever registered them still has to free them.
CDBBaseSession::~CDBBaseSession() {
    for (auto& entry : m_visitors)
        delete entry.second;
    m_visitors.clear();
    delete m_threadFacade;
}

CDBResultPrototype* CDBBaseSession::operator[](const std::string& name) {
    const auto it = m_prototypes.find(name);
    if (it == m_prototypes.end())
        hlx::raise<CDBException<14>>(HLX_SITE("CDBBaseSession::operator[]"),
                                     HLX_MSG("Failed to find object prototype '%1'.").push(name),
                                     HLX_MSG("No such prototype."));
    return it->second;
}

// Returns true for a new name and false when an entry was replaced; the replaced prototype is not
// deleted, so the caller must still hold it.
bool CDBBaseSession::registerPrototype(const std::string& name, CDBResultPrototype* prototype) {
    const auto it = m_prototypes.find(name);
    if (it != m_prototypes.end()) {
        it->second = prototype;
        return false;
    }
    m_prototypes.emplace(name, prototype);
    prototype->setName(name);
    return true;
}

// Only removes the entry and hands the pointer back; null means that the name was not registered.
CDBResultPrototype* CDBBaseSession::unregisterPrototype(const std::string& name) {
    const auto it = m_prototypes.find(name);
    if (it == m_prototypes.end())
        return nullptr;
    CDBResultPrototype* prototype = it->second;
    m_prototypes.erase(it);
    return prototype;
}

// The first request for a number creates a master that the session keeps; this and later requests
// return clones of it. The session keeps no pointer to a clone, so its destructor does not delete
// it.
CDBTransactionVisitor* CDBBaseSession::visitor(int32_t number) {
    auto it = m_visitors.find(number);
    if (it == m_visitors.end()) {
        CDBTransactionVisitor* created = nullptr;
        m_controller->facade()->createVisitor(number, created);
        // A back end that made none leaves no entry to clone through later.
        if (created == nullptr)
            return nullptr;
        try {
            it = m_visitors.emplace(number, created).first;
        } catch (...) {
            // The map did not take the new visitor, so nothing else would delete it.
            delete created;
            throw;
        }
    }
    CDBTransactionVisitor* made = it->second->clone();
    // Clones of the same number are given their master's shared context.
    made->setSharedContext(it->second->sharedContext());
    return made;
}

void CDBBaseSession::notifyPrototypes(CDBTransNotify& notification) {
    for (const auto& [name, prototype] : m_prototypes) {
        // A prototype without a data pointer, or whose data pointer names no proxy, has no one to tell.
        const CDBNoLockDataPtr* data = prototype != nullptr ? prototype->dataPtr() : nullptr;
        if (data != nullptr && data->proxy() != nullptr)
            data->proxy()->onTransNotify(notification);
    }
}

CDBAbstractFactoryThreadFacade* CDBBaseSession::createThreadFacade() {
    m_threadFacade = m_controller->facade()->cloneForThread();
    return m_threadFacade;
}

// Keys that the argument does not name are left untouched.
void CDBBaseSession::mergeParameters(const hlx::CStringMap& parameters) {
    for (const auto& [key, value] : parameters)
        m_parameters.set(key, value);
}

const std::string& CDBBaseSession::controllerText() const {
    return m_controller->text();
}
