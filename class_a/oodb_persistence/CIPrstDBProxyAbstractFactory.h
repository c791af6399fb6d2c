#pragma once

#include "oodb_persistence/CPrstTableSeqNr.h"

#include <map>
#include <string>

class CPrstDBProxy;
class CPrstDBSession;

// Makes and owns the database proxies of a persistence context, one per table, and lists each with
// the session.
class CIPrstDBProxyAbstractFactory {
public:
    using proxies_t = std::map<std::string, CPrstDBProxy*>;

    explicit CIPrstDBProxyAbstractFactory(CPrstDBSession* session) : m_session(session) {}
    CIPrstDBProxyAbstractFactory(const CIPrstDBProxyAbstractFactory&) = delete;
    CIPrstDBProxyAbstractFactory& operator=(const CIPrstDBProxyAbstractFactory&) = delete;

    // A proxy, built and listed with the session, for every configured table that has none.
    virtual void createProxies(CPrstTableSeqNrPtr& tableCounter) = 0;
    // Deletes every proxy.
    virtual ~CIPrstDBProxyAbstractFactory();
    // Deletes the table's proxy, also taking it out of the session; false when there is none.
    virtual bool remove(const std::string& table);
    // Throws CPrstException<11> when the table has a proxy already; the caller keeps the new one.
    virtual void _insert(const std::string& table, CPrstDBProxy* proxy);
    virtual bool hasProxy(const std::string& table) const { return m_proxies.count(table) != 0; }

    // Throws CPrstException<11> for a table without a proxy.
    CPrstDBProxy* operator[](const std::string& table);
    CPrstDBSession* session() const { return m_session; }
    size_t proxyCount() const { return m_proxies.size(); }

private:
    proxies_t m_proxies;
    CPrstDBSession* m_session;
};
