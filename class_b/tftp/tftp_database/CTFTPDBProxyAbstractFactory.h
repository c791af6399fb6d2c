#pragma once

#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

#include <cstdint>
#include <vector>

class CPrstTFTPContext;
class CPrstTFTPDBSession;

// Makes a generic DB proxy for every declared table of the TFTP stack, generic or not, each holding
// the context of the factory's session.
class CTFTPDBProxyAbstractFactory : public CPrstDefDBProxyAbstractFactory {
public:
    CTFTPDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                CPrstTFTPDBSession* session);
    ~CTFTPDBProxyAbstractFactory() override;

    // A new CGenericDBProxy of the table; the caller owns it.
    CPrstDBProxy* createProxy(const CPrstProxyArgs& args) override;

    CPrstTFTPContext* context() const { return m_context; }

private:
    CPrstTFTPContext* m_context;
};
