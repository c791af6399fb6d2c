#pragma once

#include "oodb_persistence/CPrstController.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

class CPrstAbstractFactory;
class CPrstDBProxy;
class CPrstPrefetch;

// A session over a persistence controller: it opens and closes the database and hands out the
// database proxies by table name. The proxies are the DB-proxy factory's; the session only lists them.
class CPrstDBSession {
public:
    using proxies_t = std::map<std::string, CPrstDBProxy*>;
    using iterator = proxies_t::iterator;
    using object_names_t = std::deque<std::string>;

    // The third argument is not read; every factory passes 6. A session made after the controller
    // connected shares its facade at once.
    CPrstDBSession(const std::string& databasePath, CPrstController* controller, int32_t unused,
                   int32_t statementMode);
    CPrstDBSession(const CPrstDBSession&) = delete;
    CPrstDBSession& operator=(const CPrstDBSession&) = delete;

    // Connects the controller when it is not yet, then opens the database; the session counts as
    // opened even when that fails.
    virtual void open(int32_t schemaVersion, bool flag);
    // Sends status 0 and closes the database through the controller's facade.
    virtual void close();
    virtual ~CPrstDBSession();

    // Throws CPrstException<14> for a table without a proxy.
    CPrstDBProxy* operator[](const std::string& table);
    bool hasProxy(const std::string& table) const { return m_proxies.count(table) != 0; }
    iterator findProxy(const std::string& table) { return m_proxies.find(table); }
    // False, changing nothing, when the table has a proxy already.
    bool insertProxy(const std::string& table, CPrstDBProxy* proxy);
    // The proxy taken out, or null.
    CPrstDBProxy* removeProxy(const std::string& table);
    size_t proxyCount() const { return m_proxies.size(); }
    iterator beginProxies() { return m_proxies.begin(); }
    iterator endProxies() { return m_proxies.end(); }

    void setObjectNames(const object_names_t& names) { m_objectNames = std::make_unique<object_names_t>(names); }
    const object_names_t& objectNames() const;
    bool hasObjectName(const std::string& name) const;
    // The names sorted byte-wise and joined by ", ".
    std::string prototypeList() const;

    // SQL alias to persistent object name, as the console lists them.
    void setAliases(const hlx::CStringMap& aliases) { m_aliases = aliases; }
    hlx::CStringMap& aliases() { return m_aliases; }
    // Table name to alias, for the database plug-in; the map stays the caller's.
    void setTableAliases(const hlx::CStringMap* aliases);

    CPrstController* controller() const { return m_controller; }
    const std::string& databasePath() const { return m_databasePath; }
    // A copy of the session's share of the connection; null before the controller connected.
    CPrstFacadePtr facade() const { return m_facade; }
    int32_t statementMode() const { return m_statementMode; }
    CPrstAbstractFactory* abstractFactory() const { return m_abstractFactory; }
    void setAbstractFactory(CPrstAbstractFactory* factory) { m_abstractFactory = factory; }
    bool isOpen() const { return m_opened; }
    int32_t schemaVersion() const { return m_schemaVersion; }
    int32_t state() const { return m_state; }
    void setState(int32_t state) { m_state = state; }
    // What the page being made read ahead, or null; not owned (see CPrstPrefetchScope).
    CPrstPrefetch* prefetch() const { return m_prefetch; }
    void setPrefetch(CPrstPrefetch* prefetch) { m_prefetch = prefetch; }

private:
    void _shareFacade();
    void _connectToOodb(bool flag);
    void _disconnectFromOodb();
    // A new facade of the first database plug-in the host lists; null, logged, without one.
    CIDBFacade* _createFacade();

    CPrstController* m_controller;
    proxies_t m_proxies;
    std::string m_databasePath;
    CPrstFacadePtr m_facade;
    int32_t m_statementMode;
    CPrstAbstractFactory* m_abstractFactory = nullptr;
    bool m_opened = false;
    int32_t m_schemaVersion = 0;
    bool m_openFlag = true;
    // Only the context's session has names: every object's own session would otherwise make an empty
    // deque, which allocates.
    std::unique_ptr<object_names_t> m_objectNames;
    hlx::CStringMap m_aliases;
    int32_t m_state = 1;
    CPrstPrefetch* m_prefetch = nullptr;
};
