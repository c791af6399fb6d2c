/*
 * Caches one prototype per table name and passes record requests on to it. Only prototype, create
 * and exists go to the facade for a new object, by way of the session and its controller. The
 * first two store the object in the map and then run the session's current visitor over it.
 * cloneSimple and cloneSimpleList take the visitor from the caller instead and raise for a name
 * not loaded beforehand, so one of those two, or insert, has to come first.
 */
#include "oodb/CDBPrototypeMgr.h"

#include "extended/CExceptionFacade.h"
#include "oodb/CDBAbstractFactoryFacade.h"
#include "oodb/CDBBaseSession.h"
#include "oodb/CDBController.h"
#include "oodb/CDBException.h"
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBTransactionVisitor.h"
#include "oodb/CDBVisitorTraversal.h"
#include "tftp_interfaces/CITFTPController.h"

#include <memory>

CDBPrototypeMgr::CDBPrototypeMgr() = default;

CDBPrototypeMgr::CDBPrototypeMgr(CDBBaseSession* session) : m_session(session) {}

CDBPrototypeMgr::~CDBPrototypeMgr() {
    auto it = m_prototypes.begin();
    // The iterator moves on only after all three steps, so a failing unregister leaves its
    // prototype undeleted and still in the map.
    while (it != m_prototypes.end()) {
        try {
            if (m_session != nullptr)
                m_session->unregisterPrototype(it->first);
            delete it->second;
            it = m_prototypes.erase(it);
        } catch (CDBBaseException& e) {
            // The exception ends here, because one that leaves a destructor ends the program.
            // Without a session, controller or host it is dropped.
            CDBController* controller = m_session != nullptr ? m_session->controller() : nullptr;
            CITFTPController* host = controller != nullptr ? controller->hostController() : nullptr;
            if (host != nullptr) {
                CExceptionFacade* facade = host->exceptionFacade();
                e.addToStack(facade);
                facade->afterPush();
            }
            break;
        }
    }
}

bool CDBPrototypeMgr::find(const std::string& name, map_t::iterator& position) {
    position = m_prototypes.find(name);
    return position != m_prototypes.end();
}

bool CDBPrototypeMgr::find(const std::string& name, map_t::const_iterator& position) const {
    position = m_prototypes.find(name);
    return position != m_prototypes.end();
}

bool CDBPrototypeMgr::insert(const std::string& name, CDBResultPrototype* prototype) {
    const auto it = m_prototypes.find(name);
    if (it != m_prototypes.end()) {
        it->second = prototype;
        return false;
    }
    m_prototypes.emplace(name, prototype);
    return true;
}

CDBResultPrototype* CDBPrototypeMgr::prototype(const std::string& name) {
    CDBResultPrototype* found = _loaded(name);
    if (found == nullptr) {
        found = _create(name);
        if (found == nullptr)
            return nullptr;
    }
    // Runs for a loaded prototype too. If this throws for want of a visitor, a prototype just
    // created stays in the map, and the next call finds it loaded.
    _visit(*found);
    return found;
}

CDBResultPrototype* CDBPrototypeMgr::create(const std::string& name) {
    CDBResultPrototype* created = _create(name);
    if (created != nullptr)
        _visit(*created);
    return created;
}

CDBResultPrototype* CDBPrototypeMgr::_create(const std::string& name) {
    CDBAbstractFactoryFacade* facade = _facade();
    if (facade == nullptr)
        HLX_THROW("CDBPrototypeMgr::_create", HLX_MSG("Cannot dereference pointer."), HLX_MSG("Pointee is null."));
    CDBResultPrototype* created = nullptr;
    facade->createResultPrototype(name, m_session, created);
    if (created == nullptr)
        return nullptr;
    try {
        // Only adding a pair can throw, and then the map is unchanged, so the delete below leaves
        // no deleted pointer in it.
        insert(name, created);
    } catch (...) {
        delete created;
        throw;
    }
    return created;
}

void CDBPrototypeMgr::_visit(CDBResultPrototype& prototype) {
    CDBVisitorTraversal traversal(
        CDBVisitorTraversal::require(m_session != nullptr ? m_session->currentVisitor() : nullptr));
    prototype.accept(traversal);
}

CDBResultPtr* CDBPrototypeMgr::cloneSimple(const std::string& name, CDBTransactionVisitor& visitor) {
    CDBVisitorTraversal traversal(visitor);
    return _required(name).selectFirst(traversal);
}

CDBResultList* CDBPrototypeMgr::cloneSimpleList(const std::string& name, CDBTransactionVisitor& visitor) {
    CDBVisitorTraversal traversal(visitor);
    // The visit has to come first: the list is read from the visitor only after accept has
    // returned a count other than 0.
    if (_required(name).accept(traversal) == 0)
        return nullptr;
    return visitor.resultList();
}

void CDBPrototypeMgr::registerInSession(const std::string& name) {
    if (CDBResultPrototype* loaded = _loaded(name))
        loaded->selectAll();
}

bool CDBPrototypeMgr::applyToRecord(CDBResultClone& record, int32_t value) {
    // The record's own prototype gives only the table name; the one loaded under that name is
    // applied. The two can differ once create has replaced the entry.
    CDBResultPrototype* loaded = record.prototype() != nullptr ? _loaded(record.prototype()->name()) : nullptr;
    return loaded != nullptr && record.applyPrototype(loaded, value);
}

CDBResultPrototype& CDBPrototypeMgr::_required(const std::string& name) const {
    CDBResultPrototype* loaded = _loaded(name);
    if (loaded == nullptr)
        hlx::raise<CDBException<3>>(HLX_SITE("CDBPrototypeMgr::cloneSimple"),
                                    HLX_MSG("Failed to find a prototype for '%1'.").push(name),
                                    HLX_MSG("No such prototype."));
    return *loaded;
}

bool CDBPrototypeMgr::remove(const std::string& name) {
    const auto it = m_prototypes.find(name);
    if (it == m_prototypes.end())
        return false;
    m_prototypes.erase(it);
    if (m_session != nullptr)
        m_session->unregisterPrototype(name);
    return true;
}

bool CDBPrototypeMgr::exists(const std::string& name, bool useLoaded) {
    if (useLoaded && _loaded(name) != nullptr)
        return true;
    CDBAbstractFactoryFacade* facade = _facade();
    // Without a session there is no back end to make a prototype with.
    if (facade == nullptr)
        return false;
    CDBResultPrototype* created = nullptr;
    facade->createResultPrototype(name, m_session, created);
    // The temporary stays out of the map, so asking about a table does not load it. The unique_ptr
    // deletes it on return and also when tableExists throws.
    std::unique_ptr<CDBResultPrototype> temporary(created);
    return temporary != nullptr && temporary->tableExists(name);
}

const CDBTypeStringMap& CDBPrototypeMgr::columnDefs(const std::string& name) {
    CDBResultPrototype* prototype = _loaded(name);
    if (prototype == nullptr)
        hlx::raise<CDBException<14>>(
            HLX_SITE("DBPrototypeMgr::columnDefs"),
            HLX_MSG("Failed to find a prototype for '%1' while searching for field definitions.").push(name),
            HLX_MSG("No such prototype."));
    return prototype->columnDefinitions();
}

CDBResultPtr* CDBPrototypeMgr::cloneRecord(const std::string& name, const CDBResultClone& record) {
    CDBResultPrototype* prototype = _loaded(name);
    if (prototype == nullptr)
        return nullptr;
    int32_t key = 0;
    // A record whose key cannot be read gives null just like a key that is not pooled, so the
    // caller cannot tell the two apart.
    try {
        key = static_cast<int32_t>(record.pk());
    } catch (const hlx::CException&) {
        return nullptr;
    }
    CDBResultPtr pooled = prototype->find(key);
    if (pooled.get() == nullptr)
        return nullptr;
    // Changes the pooled record itself, so its other holders see the new values, and assign marks
    // it as modified.
    pooled.get()->assign(record);
    return new CDBResultPtr(pooled);
}

bool CDBPrototypeMgr::setNumericContext(const std::string& name, const CDBNumericContext& context) {
    CDBResultPrototype* prototype = _loaded(name);
    if (prototype == nullptr)
        return false;
    prototype->setFirstNumericContext(context);
    return true;
}

bool CDBPrototypeMgr::setPrototypeFlag(const std::string& name, bool value) {
    CDBResultPrototype* prototype = _loaded(name);
    if (prototype == nullptr)
        return false;
    prototype->setManagerFlag(value);
    return true;
}

bool CDBPrototypeMgr::prototypeFlag(const std::string& name) const {
    const CDBResultPrototype* prototype = _loaded(name);
    return prototype != nullptr && prototype->managerFlag();
}

size_t CDBPrototypeMgr::erase(const std::string& name) {
    // Unlike remove, this leaves the name in the session's registry. It returns 1 for a loaded
    // name and 0 otherwise.
    return m_prototypes.erase(name);
}

CDBResultPrototype* CDBPrototypeMgr::_loaded(const std::string& name) const {
    // Uses find because operator[] would add a null entry for an unknown name, which insert would
    // then take for a loaded one.
    const auto it = m_prototypes.find(name);
    return it != m_prototypes.end() ? it->second : nullptr;
}

CDBAbstractFactoryFacade* CDBPrototypeMgr::_facade() const {
    // A null session, a null controller and a controller without a facade all end as null, which
    // _create turns into an exception and exists into false.
    CDBController* controller = m_session != nullptr ? m_session->controller() : nullptr;
    return controller != nullptr ? controller->facade() : nullptr;
}
