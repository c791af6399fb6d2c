#include "oodb_persistence/CPrstMetaAbstractFactory.h"

#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

#include <memory>
#include <string>
#include <vector>

CPrstMetaAbstractFactory::CPrstMetaAbstractFactory(CMasterController* master)
    : CPrstMetaAbstractFactory(new CPrstController(master)) {}

CPrstMetaAbstractFactory::CPrstMetaAbstractFactory(CPrstController* controller)
    : m_controller(controller), m_tableSeqNr(new CPrstTableSeqNr(0)) {
    m_controller->setMetaFactory(this);
}

CPrstMetaAbstractFactory::~CPrstMetaAbstractFactory() {
    delete m_controller;
}

CPrstDBSession* CPrstMetaAbstractFactory::createSession() {
    return new CPrstDBSession(m_controller->masterController()->databasePath(), m_controller, 6, 512);
}

CPrstDBSession* CPrstMetaAbstractFactory::cloneSession(CPrstDBSession* session) {
    CPrstDBSession* made = createSession();
    made->setAbstractFactory(session->abstractFactory());
    made->setState(session->state());
    return made;
}

CPrstAbstractFactory* CPrstMetaAbstractFactory::_abstractFactory(CPrstDBSession* session,
                                                                 const std::function<CPrstAbstractFactory*()>& make) {
    if (m_abstractFactory != nullptr)
        return m_abstractFactory;
    m_controller->setSession(session);
    m_abstractFactory = make();
    session->setAbstractFactory(m_abstractFactory);
    m_abstractFactory->init(m_tableSeqNr);
    return m_abstractFactory;
}

void CPrstMetaAbstractFactory::releaseAbstractFactory() {
    std::unique_ptr<CPrstAbstractFactory> factory(m_abstractFactory);
    m_abstractFactory = nullptr;
    if (factory == nullptr)
        return;
    if (factory->objectFactory() != nullptr)
        factory->clear();
    // The proxies go with their factory; the session must not keep listing them.
    CPrstDBSession* session = factory->session();
    CPrstDefDBProxyAbstractFactory* proxies = factory->dbProxyFactory();
    if (session == nullptr)
        return;
    if (proxies != nullptr) {
        std::vector<std::string> owned;
        for (auto it = session->beginProxies(); it != session->endProxies(); ++it) {
            if (proxies->hasProxy(it->first) && (*proxies)[it->first] == it->second)
                owned.push_back(it->first);
        }
        for (const std::string& table : owned)
            session->removeProxy(table);
    }
    if (session->abstractFactory() == factory.get())
        session->setAbstractFactory(nullptr);
}
