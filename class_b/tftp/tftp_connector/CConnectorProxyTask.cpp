#include "tftp_connector/CConnectorProxyTask.h"

#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_interfaces/CITFTPController.h"

CConnectorProxyTask::CConnectorProxyTask(CITFTPController* hostController)
    : CCommandQueueTask<hlx::CSTGeneralReactor>(hostController, "connector-proxy-task", 1),
      m_initializer(std::make_unique<CPrstTFTPInitializer>()), m_hostController(hostController) {}

CConnectorProxyTask::~CConnectorProxyTask() = default;

int32_t CConnectorProxyTask::threadInit() { return 1; }

int32_t CConnectorProxyTask::threadMain() { return CReactorTask<hlx::CSTGeneralReactor>::threadMain(); }

void CConnectorProxyTask::findLoginCredentials(const std::string&, CTableRights&, std::vector<CDomainID>&,
                                               std::string&) {}

void CConnectorProxyTask::dump(CIDirectReplyProxy*, const CUserAccessToken&, const hlx::CStringMap&) {}

int32_t CConnectorProxyTask::getSession() { return 0; }

void CConnectorProxyTask::setSession(int32_t) {}

CPrstTFTPContext* CConnectorProxyTask::context() const { return m_initializer->tftpContext(); }

CPrstDBSession* CConnectorProxyTask::_session() { return m_session; }

CIQuery* CConnectorProxyTask::_query(const std::string&, const hlx::CStringMap&, bool) { return nullptr; }

void CConnectorProxyTask::_activateQuery(CIQuery*) {}

void CConnectorProxyTask::_clearQueries() {}

CIQuery* CConnectorProxyTask::_setQueryMode(CIQuery* query) { return query; }

bool CConnectorProxyTask::_isSuperUser(const CUserAccessToken&) { return false; }
