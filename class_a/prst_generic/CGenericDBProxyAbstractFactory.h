#pragma once

#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

#include <cstdint>
#include <vector>

class CPrstContext;
class CPrstGenericDBSession;

// Makes a generic DB proxy for every configured table, each holding the context of the factory's
// session.
class CGenericDBProxyAbstractFactory : public CPrstDefDBProxyAbstractFactory {
public:
    CGenericDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& proxyArgs, int32_t proxyMode,
                                   CPrstGenericDBSession* session);
    ~CGenericDBProxyAbstractFactory() override;

    // A new CGenericDBProxy of the table; the caller owns it.
    CPrstDBProxy* createProxy(const CPrstProxyArgs& args) override;

    CPrstContext* context() const { return m_context; }

private:
    CPrstContext* m_context;
};
