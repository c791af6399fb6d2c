#pragma once

#include "oodb_persistence/CPrstTableSeqNr.h"
#include "standard/CType2Type.h"

#include <map>
#include <string>

class CIPrstObjectAbstractFactory;
class CIPrstUserClassPrototypeBase;
template <class USER_CLASS>
class CIPrstUserClassPrototype;
class CPrstContext;
class CPrstDBProxy;
class CPrstDBSession;
class CPrstDefDBProxyAbstractFactory;
class CPrstID;
class CPrstUserBase;

// The factory of a persistence context: it owns the object factory (one prototype per persistent
// class) and the DB-proxy factory (one proxy per table), and makes objects by class name.
class CIPrstAbstractFactory {
public:
    // The prototypes of one class X by class name (byte-wise, case-sensitive), one per registered
    // class derived from X. The map owns them; an entry is never replaced. CPrstPrototypeMap.h holds
    // the typed map and the template operations.
    class CIPrototypeMap {
    public:
        using map_t = std::map<std::string, CIPrstUserClassPrototypeBase*>;
        using iterator = map_t::iterator;
        using const_iterator = map_t::const_iterator;

        virtual iterator begin() = 0;
        virtual const_iterator begin() const = 0;
        virtual iterator end() = 0;
        virtual const_iterator end() const = 0;
        virtual iterator find(const std::string& name) = 0;
        // Takes the prototype unless the name is present or the prototype is of another class; false
        // leaves it the caller's.
        virtual bool insert(const std::string& name, CIPrstUserClassPrototypeBase* prototype) = 0;
        virtual ~CIPrototypeMap();
    };
    template <class X>
    class CPrototypeMap;

    using prototype_maps_t = std::map<std::string, CIPrototypeMap*>;

    explicit CIPrstAbstractFactory(CPrstDBSession* session) : m_session(session) {}
    CIPrstAbstractFactory(const CIPrstAbstractFactory&) = delete;
    CIPrstAbstractFactory& operator=(const CIPrstAbstractFactory&) = delete;

    // The proxies of every table, then the class prototypes.
    virtual void init(CPrstTableSeqNrPtr& tableCounter) = 0;
    virtual void clear() = 0;
    // A new object of the class; the caller owns it.
    virtual CPrstUserBase* create(const std::string& className, CPrstContext* context) = 0;
    // The same, not persistent: it takes no key, and no commit stores it.
    virtual CPrstUserBase* createTransient(const std::string& className, CPrstContext* context) = 0;
    // The object of that identity; the caller owns it.
    virtual CPrstUserBase* create(const std::string& className, const CPrstID& id, CPrstContext* context) = 0;
    virtual bool hasPrototype(const std::string& className) = 0;
    virtual CPrstUserBase* sample(const std::string& className) = 0;
    virtual CPrstUserBase* sample(const std::string& className) const = 0;
    // Deletes the object factory, then the DB-proxy factory, then every prototype map.
    virtual ~CIPrstAbstractFactory();

    CPrstDBSession* session() const { return m_session; }
    CPrstDefDBProxyAbstractFactory* dbProxyFactory() const { return m_dbProxyFactory; }
    void setDBProxyFactory(CPrstDefDBProxyAbstractFactory* factory) { m_dbProxyFactory = factory; }
    CIPrstObjectAbstractFactory* objectFactory() const { return m_objectFactory; }
    void setObjectFactory(CIPrstObjectAbstractFactory* factory) { m_objectFactory = factory; }
    prototype_maps_t& prototypeMaps() { return m_prototypeMaps; }
    // The map of X, made empty on the first request.
    template <class X>
    CPrototypeMap<X>* prototypeMap();
    // Null when nothing is registered under the name.
    template <class X>
    CIPrstUserClassPrototype<X>* findPrototype(hlx::CType2Type<X>, const std::string& name);
    template <class X>
    bool addPrototype(hlx::CType2Type<X>, const std::string& name, CIPrstUserClassPrototype<X>* prototype);
    // Throws CPrstException<11> for a table without a proxy.
    CPrstDBProxy* dbProxy(const std::string& table);

private:
    CPrstDBSession* m_session;
    prototype_maps_t m_prototypeMaps;
    CPrstDefDBProxyAbstractFactory* m_dbProxyFactory = nullptr;
    CIPrstObjectAbstractFactory* m_objectFactory = nullptr;
};
