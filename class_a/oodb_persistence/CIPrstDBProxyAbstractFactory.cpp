#include "oodb_persistence/CIPrstDBProxyAbstractFactory.h"

#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"

CIPrstDBProxyAbstractFactory::~CIPrstDBProxyAbstractFactory() {
    for (auto& [table, proxy] : m_proxies)
        delete proxy;
}

bool CIPrstDBProxyAbstractFactory::remove(const std::string& table) {
    const auto found = m_proxies.find(table);
    if (found == m_proxies.end())
        return false;
    // The session must not keep listing a deleted proxy.
    if (m_session != nullptr) {
        const auto listed = m_session->findProxy(table);
        if (listed != m_session->endProxies() && listed->second == found->second)
            m_session->removeProxy(table);
    }
    delete found->second;
    m_proxies.erase(found);
    return true;
}

void CIPrstDBProxyAbstractFactory::_insert(const std::string& table, CPrstDBProxy* proxy) {
    if (m_proxies.count(table) != 0)
        hlx::raise<CPrstException<11>>(HLX_SITE("CIPrstDBProxyAbstractFactory::_insert"),
                                       HLX_MSG("Unable to insert database proxy for prototype '%1'.").push(table),
                                       HLX_MSG("The proxy already exists."));
    m_proxies.emplace(table, proxy);
}

CPrstDBProxy* CIPrstDBProxyAbstractFactory::operator[](const std::string& table) {
    const auto found = m_proxies.find(table);
    if (found == m_proxies.end())
        hlx::raise<CPrstException<11>>(HLX_SITE("CIPrstDBProxyAbstractFactory::operator[]"),
                                       HLX_MSG("Unable to find a database proxy for prototype '%1'.").push(table),
                                       HLX_MSG("No such proxy."));
    return found->second;
}
