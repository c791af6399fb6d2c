#pragma once

#include "oodb_persistence/CPrstTableSeqNr.h"

#include <map>
#include <string>

class CIPrstObjectAbstractFactory;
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
    // The per-class prototype maps of the persistent classes; deleted through this base.
    class CIPrototypeMap {
    public:
        virtual ~CIPrototypeMap();
    };
    using prototype_maps_t = std::map<std::string, CIPrototypeMap*>;

    explicit CIPrstAbstractFactory(CPrstDBSession* session) : m_session(session) {}
    CIPrstAbstractFactory(const CIPrstAbstractFactory&) = delete;
    CIPrstAbstractFactory& operator=(const CIPrstAbstractFactory&) = delete;

    // The proxies of every table, then the class prototypes.
    virtual void init(CPrstTableSeqNrPtr& tableCounter) = 0;
    virtual void clear() = 0;
    // A new object of the class; the caller owns it.
    virtual CPrstUserBase* create(const std::string& className, CPrstContext* context) = 0;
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
    // Throws CPrstException<11> for a table without a proxy.
    CPrstDBProxy* dbProxy(const std::string& table);

private:
    CPrstDBSession* m_session;
    prototype_maps_t m_prototypeMaps;
    CPrstDefDBProxyAbstractFactory* m_dbProxyFactory = nullptr;
    CIPrstObjectAbstractFactory* m_objectFactory = nullptr;
};
