/*
 * Makes the TFTP controller, sessions and abstract factory for one console session. The
 * constructor creates the controller and links it to the context, and every session made later
 * gets that same controller and context.
 */
#include "tftp_database/CPrstTFTPMetaAbstractFactory.h"

#include "tftp_database/CPrstTFTPAbstractFactory.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPController.h"
#include "tftp_database/CPrstTFTPDBSession.h"
#include "tftp_interfaces/CITFTPController.h"

CPrstTFTPMetaAbstractFactory::CPrstTFTPMetaAbstractFactory(CITFTPController* hostController,
                                                           CPrstTFTPContext* context)
    : CGenericMetaAbstractFactory(new CPrstTFTPController(hostController), nullptr), m_context(context) {
    // The context must not be null. The controller is read back from the base, which received it
    // in the initializer list.
    m_context->setController(controller());
}

CPrstTFTPMetaAbstractFactory::~CPrstTFTPMetaAbstractFactory() = default;

CPrstDBSession* CPrstTFTPMetaAbstractFactory::createSession() {
    return new CPrstTFTPDBSession(controller()->masterController()->databasePath(), controller(), m_context, 6, 512);
}

CPrstAbstractFactory* CPrstTFTPMetaAbstractFactory::createAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                                          const std::deque<std::string>& classNames,
                                                                          int32_t proxyMode,
                                                                          CPrstTFTPDBSession* session) {
    // The lambda captures the parameters by reference, so it has to run before this call returns.
    // When a factory already exists it is not run, and the tables, class names and proxy mode of
    // the later call have no effect.
    return _abstractFactory(session,
                            [&] { return new CPrstTFTPAbstractFactory(tables, classNames, proxyMode, session); });
}
