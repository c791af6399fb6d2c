#include "oodb_persistence/testing/CPrstTestContext.h"

#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"
#include "prst_generic/CGenericDBProxyAbstractFactory.h"
#include "prst_generic/CPrstGenericDBSession.h"

namespace prst_test {

CPrstTestAbstractFactory::CPrstTestAbstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                                   CPrstDBSession* session)
    : CPrstTestAbstractFactory(tables, proxyMode, session, nullptr) {}

CPrstTestAbstractFactory::CPrstTestAbstractFactory(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                                   CPrstDBSession* session,
                                                   const object_factory_maker_t& makeObjectFactory)
    : CPrstAbstractFactory(session) {
    setObjectFactory(makeObjectFactory ? makeObjectFactory(this) : new CPrstTestObjectFactory(this));
    if (auto* generic = dynamic_cast<CPrstGenericDBSession*>(session))
        setDBProxyFactory(new CGenericDBProxyAbstractFactory(tables, proxyMode, generic));
    else
        setDBProxyFactory(new CPrstDefDBProxyAbstractFactory(tables, proxyMode, session));
}

CPrstDBSession* CPrstTestMetaFactory::createSession() {
    if (!m_generic)
        return CPrstMetaAbstractFactory::createSession();
    return new CPrstGenericDBSession(controller()->masterController()->databasePath(), controller(),
                                     m_persistenceContext, 6, 512);
}

CPrstAbstractFactory* CPrstTestMetaFactory::abstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                            const std::deque<std::string>&, int32_t proxyMode,
                                                            CPrstDBSession* session) {
    return _abstractFactory(session, [&] { return new CPrstTestAbstractFactory(tables, proxyMode, session); });
}

CPrstAbstractFactory* CPrstTestMetaFactory::abstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                            int32_t proxyMode, CPrstDBSession* session,
                                                            const object_factory_maker_t& makeObjectFactory) {
    return _abstractFactory(
        session, [&] { return new CPrstTestAbstractFactory(tables, proxyMode, session, makeObjectFactory); });
}

CPrstTestContext::CPrstTestContext(CMasterController* host, bool generic, CPrstContext* persistenceContext)
    : m_meta(std::make_unique<CPrstTestMetaFactory>(host, generic, persistenceContext)) {
    m_session.reset(m_meta->createSession());
}

CPrstTestContext::~CPrstTestContext() {
    // The proxies first, while the session and its connection are there.
    delete m_meta->currentAbstractFactory();
    m_session.reset();
    m_meta.reset();
}

void CPrstTestContext::open(int32_t schemaVersion) {
    m_session->open(schemaVersion, true);
}

CPrstAbstractFactory* CPrstTestContext::build(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode) {
    return m_meta->abstractFactory(tables, {}, proxyMode, m_session.get());
}

CPrstAbstractFactory* CPrstTestContext::build(const std::vector<CPrstProxyArgs>& tables, int32_t proxyMode,
                                              const object_factory_maker_t& makeObjectFactory) {
    return m_meta->abstractFactory(tables, proxyMode, m_session.get(), makeObjectFactory);
}

CPrstProxyArgs CPrstTestContext::table(const std::string& name, const CDBTypeStringMap& columns) {
    return CPrstProxyArgs(std::string(), name, columns, nullptr);
}

} // namespace prst_test
