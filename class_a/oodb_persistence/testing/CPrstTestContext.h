#pragma once

// A persistence context of the tests: a meta abstract factory with its controller, a session, and an
// abstract factory whose object factory registers nothing and whose DB-proxy factory makes proxies of
// the tables the test declares: generic proxies on a generic session, as the generic classes have
// them, or the default ones on a plain session.

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstMetaAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMasterController;
class CPrstContext;

namespace prst_test {

class CPrstTestObjectFactory : public CIPrstObjectAbstractFactory {
public:
    using CIPrstObjectAbstractFactory::CIPrstObjectAbstractFactory;
    void registerClasses() override {}
    void clear() override { _releasePending(); }
};

// Makes the object factory of the abstract factory it is given, as a session's start makes it.
using object_factory_maker_t = std::function<CIPrstObjectAbstractFactory*(CPrstAbstractFactory*)>;

class CPrstTestAbstractFactory : public CPrstAbstractFactory {
public:
    // The generic DB-proxy factory when the session is a CPrstGenericDBSession, else the default one.
    CPrstTestAbstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode, CPrstDBSession* session);
    // The object factory from the maker; CPrstTestObjectFactory when it is empty.
    CPrstTestAbstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode, CPrstDBSession* session,
                             const object_factory_maker_t& makeObjectFactory);
};

class CPrstTestMetaFactory : public CPrstMetaAbstractFactory {
public:
    // Sessions are CPrstGenericDBSessions of the persistence context when generic is set.
    CPrstTestMetaFactory(CMasterController* host, bool generic, CPrstContext* persistenceContext)
        : CPrstMetaAbstractFactory(host), m_generic(generic), m_persistenceContext(persistenceContext) {}
    CPrstDBSession* createSession() override;
    // The context's abstract factory, made and initialised on the first call; the class names are
    // not used, since the object factory registers nothing.
    CPrstAbstractFactory* abstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                          const std::deque<std::string>& classNames, int32_t proxyMode,
                                          CPrstDBSession* session);
    // The same with an object factory of the test's, whose registerClasses the initialisation runs.
    CPrstAbstractFactory* abstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                          CPrstDBSession* session, const object_factory_maker_t& makeObjectFactory);

private:
    bool m_generic;
    CPrstContext* m_persistenceContext;
};

class CPrstTestContext {
public:
    // The controller reads the spec files of the host's database folder here. The persistence
    // context is only handed on to the generic sessions.
    explicit CPrstTestContext(CMasterController* host, bool generic = true,
                              CPrstContext* persistenceContext = nullptr);
    ~CPrstTestContext();
    CPrstTestContext(const CPrstTestContext&) = delete;
    CPrstTestContext& operator=(const CPrstTestContext&) = delete;

    // Opens the session as the console does: the schema version and true.
    void open(int32_t schemaVersion = 23);
    // The abstract factory over the tables, with their proxies built.
    CPrstAbstractFactory* build(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode = 0);
    // The same with the test's object factory: the build registers its classes as a session's start
    // does, after the proxies.
    CPrstAbstractFactory* build(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                const object_factory_maker_t& makeObjectFactory);
    // The session's proxy of the table.
    CPrstDBProxy& proxy(const std::string& table) { return *(*m_session)[table]; }

    CPrstTestMetaFactory& meta() { return *m_meta; }
    CPrstDBSession& session() { return *m_session; }
    CPrstController& controller() { return *m_meta->controller(); }
    CPrstAbstractFactory* abstractFactory() { return m_meta->currentAbstractFactory(); }

    // A table of the product schema with the declared columns.
    static CPrstProxyArgs table(const std::string& name, const CDBTypeStringMap& columns = CDBTypeStringMap());

private:
    std::unique_ptr<CPrstTestMetaFactory> m_meta;
    std::unique_ptr<CPrstDBSession> m_session;
};

} // namespace prst_test
