#pragma once

#include "oodb_persistence/CPrstProxyArgs.h"
#include "prst_generic/CGenericMetaAbstractFactory.h"
#include "standard/CGeneralPtr.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

class CPrstAbstractFactory;
class CPrstContext;
class CPrstController;
class CPrstDBSession;

// Sets up one persistence context of the generic persistent classes: it makes the context's session
// through a generic meta factory, opens it, registers the generic schema of the classes of its class
// list so that the session gets a DB proxy per table and the class registrations, and gives the
// session its table aliases, class aliases and console class names. It owns the session and the meta
// factory (which owns the controller). Derived initializers run the same steps with their own
// additions through an entry of their own.
class CPrstGenericInitializer {
public:
    using class_list_t = std::deque<std::string>;
    using registrations_t = std::vector<CPrstProxyArgs>;
    // Every call through it runs under the meta factory's mutex.
    using meta_factory_ptr_t = hlx::CGeneralPtr<CGenericMetaAbstractFactory, hlx::CMTOwnerPolicy, hlx::CMethodLockPolicy>;

    CPrstGenericInitializer();
    CPrstGenericInitializer(const CPrstGenericInitializer&) = delete;
    CPrstGenericInitializer& operator=(const CPrstGenericInitializer&) = delete;

    // The mode and the class list must agree: 0 registers the default classes (the list empty), 2
    // the listed ones (the list not empty), any other mode none (the list empty). The context must
    // hold its persistence controller, which the meta factory takes over. Returns the session, which
    // the initializer keeps. Runs once.
    virtual CPrstDBSession* init(CPrstContext* context, int32_t mode, int32_t proxyOption, int32_t schemaVersion,
                                 bool openFlag, class_list_t classNames);
    // Releases the abstract factory while the session and its connection exist, then deletes the
    // session and releases the meta factory with the controller.
    virtual ~CPrstGenericInitializer();

    CPrstController* controller() const { return m_controller; }
    void setController(CPrstController* controller) { m_controller = controller; }
    CPrstDBSession* session() const { return m_session; }
    // Takes the session.
    void setSession(CPrstDBSession* session);
    // Takes the meta factory, releasing the one before.
    void setMetaFactory(CGenericMetaAbstractFactory* factory);
    meta_factory_ptr_t& metaFactory() { return m_metaFactory; }
    // Hands the table aliases to the session, which passes them to the database plug-in.
    void _setTableAliases(const hlx::CStringMap& aliases);

    // Whether the mode and the class list agree.
    static bool _agrees(int32_t mode, const class_list_t& classNames);
    // The steps of init.
    void _createSession(CPrstContext* context, int32_t schemaVersion, bool openFlag);
    static void _tableAliases(hlx::CStringMap& aliases);
    static void _classAliases(hlx::CStringMap& aliases);
    static void _defaultClassNames(class_list_t& classNames);
    static void _consoleClassNames(class_list_t& names);
    // Appends the tables of each listed class that has a registration, in list order; other names
    // register nothing.
    void _registerTables(const class_list_t& classNames, registrations_t& registrations);
    CPrstAbstractFactory* _createProxies(const registrations_t& registrations, const class_list_t& classNames,
                                         int32_t proxyOption);

    // The tables of each generic class, in order.
    void _registerKeyValue(registrations_t& registrations);
    void _registerSample(registrations_t& registrations);
    void _registerSecuredObject(registrations_t& registrations);
    void _registerDomain(registrations_t& registrations);
    void _registerDomainGroup(registrations_t& registrations);
    void _registerDeviceAccessControl(registrations_t& registrations);
    void _registerDeviceAccount(registrations_t& registrations);
    void _registerUserAccessControl(registrations_t& registrations);
    void _registerUserAccount(registrations_t& registrations);
    void _registerSQLQuery(registrations_t& registrations);
    void _registerSQLQueryGroup(registrations_t& registrations);
    void _registerSNMPQuery(registrations_t& registrations);
    void _registerSNMPQueryGroup(registrations_t& registrations);
    void _registerCapability(registrations_t& registrations);
    void _registerRole(registrations_t& registrations);

    // One table with its columns and their type codes, on the session and the host's database folder.
    void _registerTable(registrations_t& registrations, const std::string& table,
                        const std::vector<std::pair<const char*, int32_t>>& columns);

protected:
    // Lets the object factory release its objects and deletes the abstract factory; nothing when
    // there is none.
    void _releaseAbstractFactory();

private:
    CPrstController* m_controller = nullptr;
    meta_factory_ptr_t m_metaFactory;
    CPrstDBSession* m_session = nullptr;
};
