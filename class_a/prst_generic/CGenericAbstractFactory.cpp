#include "prst_generic/CGenericAbstractFactory.h"

#include "prst_generic/CGenericDBProxyAbstractFactory.h"
#include "prst_generic/CPrstGenericDBSession.h"
#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

CGenericAbstractFactory::CGenericAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                 const std::deque<std::string>& classNames, int32_t proxyOption,
                                                 CPrstGenericDBSession* session)
    : CPrstAbstractFactory(session) {
    setObjectFactory(new CPrstGenericObjectAbstractFactoryBase(this, classNames, session->context()));
    setDBProxyFactory(new CGenericDBProxyAbstractFactory(tables, proxyOption, session));
}

CGenericAbstractFactory::~CGenericAbstractFactory() = default;
