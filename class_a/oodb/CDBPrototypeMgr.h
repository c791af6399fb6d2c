#pragma once

#include "oodb/CDBTypeStringMap.h"
#include "standard/CStringMap.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CDBAbstractFactoryFacade;
class CDBBaseSession;
class CDBNumericContext;
class CDBResultClone;
class CDBResultList;
class CDBResultPrototype;
class CDBResultPtr;
class CDBTransactionVisitor;

// The record prototypes of one session by table name, owned here; the controller keeps one manager
// per thread. It reaches the facade, the current visitor and the session's registry through the
// session, and takes no lock.
class CDBPrototypeMgr {
public:
    using map_t = std::map<std::string, CDBResultPrototype*>;

    CDBPrototypeMgr();
    explicit CDBPrototypeMgr(CDBBaseSession* session);
    CDBPrototypeMgr(const CDBPrototypeMgr&) = delete;
    CDBPrototypeMgr& operator=(const CDBPrototypeMgr&) = delete;
    // Deletes the prototypes, each out of the session's registry first. A layer failure is stacked
    // on the thread's exception facade and leaves the remaining prototypes alone.
    ~CDBPrototypeMgr();

    bool find(const std::string& name, map_t::iterator& position);
    bool find(const std::string& name, map_t::const_iterator& position) const;
    // The loaded prototype, or a new one through the facade; visited by the session's current
    // visitor each call (a null one throws "Cannot dereference pointer."). Null when the back end
    // made no prototype.
    CDBResultPrototype* prototype(const std::string& name);
    // Always a new one, visited as above. It replaces the pointer held without deleting it: the
    // earlier prototype goes back to whoever holds it.
    CDBResultPrototype* create(const std::string& name);
    // Replaces the pointer held (false) or adds the pair (true).
    bool insert(const std::string& name, CDBResultPrototype* prototype);
    // Out of the manager and the session's registry; the prototype is not deleted.
    bool remove(const std::string& name);
    // With useLoaded a loaded name answers true; otherwise a temporary prototype asks whether its
    // table exists.
    bool exists(const std::string& name, bool useLoaded);
    const CDBTypeStringMap& columnDefs(const std::string& name);
    // The visitor run over the loaded prototype: a pointer to the first record of its list, owned by
    // the caller, null when it counted or listed none. A name not loaded throws CDBException<3>.
    CDBResultPtr* cloneSimple(const std::string& name, CDBTransactionVisitor& visitor);
    // The visitor's result list, or null when it counted none.
    CDBResultList* cloneSimpleList(const std::string& name, CDBTransactionVisitor& visitor);
    // A new pointer to the pooled record of the record's key, given the record's values; null when
    // the name is not loaded or the key not pooled.
    CDBResultPtr* cloneRecord(const std::string& name, const CDBResultClone& record);
    bool setNumericContext(const std::string& name, const CDBNumericContext& context);
    bool setPrototypeFlag(const std::string& name, bool value);
    bool prototypeFlag(const std::string& name) const;
    // The loaded prototype's selectAll; nothing for a name not loaded.
    void registerInSession(const std::string& name);
    // The record's applyPrototype with the loaded prototype of its prototype's name; false without.
    bool applyToRecord(CDBResultClone& record, int32_t value);
    size_t erase(const std::string& name);

    CDBBaseSession* session() const { return m_session; }
    size_t size() const { return m_prototypes.size(); }

private:
    CDBResultPrototype* _loaded(const std::string& name) const;
    CDBResultPrototype& _required(const std::string& name) const;
    CDBResultPrototype* _create(const std::string& name);
    void _visit(CDBResultPrototype& prototype);
    CDBAbstractFactoryFacade* _facade() const;

    map_t m_prototypes;
    CDBBaseSession* m_session = nullptr;
    hlx::CStringMap m_strings{false};
};
