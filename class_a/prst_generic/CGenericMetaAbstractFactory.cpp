#include "prst_generic/CGenericMetaAbstractFactory.h"

#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstController.h"
#include "prst_generic/CGenericAbstractFactory.h"
#include "prst_generic/CPrstGenericDBSession.h"

CGenericMetaAbstractFactory::CGenericMetaAbstractFactory(CPrstController* controller, CPrstContext* context)
    : CPrstMetaAbstractFactory(controller), m_context(context) {}

CGenericMetaAbstractFactory::~CGenericMetaAbstractFactory() = default;

CPrstDBSession* CGenericMetaAbstractFactory::createSession() {
    return new CPrstGenericDBSession(controller()->masterController()->databasePath(), controller(), m_context, 6,
                                     512);
}

CPrstAbstractFactory* CGenericMetaAbstractFactory::createAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                                         const std::deque<std::string>& classNames,
                                                                         int32_t proxyOption,
                                                                         CPrstGenericDBSession* session) {
    return _abstractFactory(session,
                            [&] { return new CGenericAbstractFactory(tables, classNames, proxyOption, session); });
}
