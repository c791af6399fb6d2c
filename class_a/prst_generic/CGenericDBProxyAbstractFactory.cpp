#include "prst_generic/CGenericDBProxyAbstractFactory.h"

#include "prst_generic/CGenericDBProxy.h"
#include "prst_generic/CPrstGenericDBSession.h"

CGenericDBProxyAbstractFactory::CGenericDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& proxyArgs,
                                                               int32_t proxyMode, CPrstGenericDBSession* session)
    : CPrstDefDBProxyAbstractFactory(proxyArgs, proxyMode, session), m_context(session->context()) {}

CGenericDBProxyAbstractFactory::~CGenericDBProxyAbstractFactory() = default;

CPrstDBProxy* CGenericDBProxyAbstractFactory::createProxy(const CPrstProxyArgs& args) {
    return new CGenericDBProxy(args.tableName(), args.columns(), proxyMode(), session(), m_context);
}
