#pragma once

#include "oodb_persistence/CIPrstDBProxyAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <vector>

// Makes a default proxy for every configured table; derived factories replace createProxy to make
// proxies of their own kind.
class CPrstDefDBProxyAbstractFactory : public CIPrstDBProxyAbstractFactory {
public:
    CPrstDefDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& proxyArgs, int32_t proxyMode,
                                   CPrstDBSession* session);
    ~CPrstDefDBProxyAbstractFactory() override;

    // In the order of the arguments: a table with a proxy is passed over; each new proxy is kept,
    // built, listed with the session and counted. A failure ends the run; the proxies before stay.
    void createProxies(CPrstTableSeqNrPtr& tableCounter) override;
    virtual CPrstDBProxy* createProxy(const CPrstProxyArgs& args);

    const std::vector<CPrstProxyArgs>& proxyArgs() const { return m_proxyArgs; }
    int32_t proxyMode() const { return m_proxyMode; }

private:
    std::vector<CPrstProxyArgs> m_proxyArgs;
    int32_t m_proxyMode;
};
