#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CCommandQueueTask.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CIDirectReplyProxy;
class CIQuery;
class CITFTPController;
class CPrstDBSession;
class CPrstQueryTimeOut;
class CPrstTFTPContext;
class CPrstTFTPInitializer;

// The database side of one console session: its own thread opens the session's persistence stack
// and runs the session's database commands one at a time, while the console handler's thread waits
// for each command's result. The handler constructs it, calls run() and, when that returned 0, calls
// its operations from its own thread; at the session's end it calls stop() and then destroys it.
class CConnectorProxyTask : public CCommandQueueTask<hlx::CSTGeneralReactor> {
public:
    explicit CConnectorProxyTask(CITFTPController* hostController);
    // Does not stop the thread: the owner calls stop() first.
    ~CConnectorProxyTask() override;

    int32_t threadInit() override;
    int32_t threadMain() override;

    // The database login of a console user: the account's table rights, its minimum-create domains
    // and its stored password text. Throws "Failed to find login credentials." when there is none.
    void findLoginCredentials(const std::string& userName, CTableRights& tableRights,
                              std::vector<CDomainID>& domainIDs, std::string& password);
    // Writes every policy through the reply proxy; needs read on "*" in the Administrators domain.
    void dump(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // The session's numeric-output setting, kept in its persistence context.
    int32_t getSession();
    void setSession(int32_t numeric);

    CPrstTFTPContext* context() const;
    CITFTPController* hostContext() const { return m_hostController; }

protected:
    // The open session; throws "Cannot retrieve database session." before the thread opened it.
    CPrstDBSession* _session();
    // The pager query of a select (mustExist false) or a select-next (true), keyed by the prototype
    // class name and the "pager" argument; it becomes the current query. The task keeps it.
    CIQuery* _query(const std::string& prototypeClassName, const hlx::CStringMap& arguments, bool mustExist);
    // Only one pager continues at a time: a newly current query stops the others.
    void _activateQuery(CIQuery* query);
    void _clearQueries();
    CIQuery* _setQueryMode(CIQuery* query);
    // Any entry for the Administrators domain, whatever its rights.
    static bool _isSuperUser(const CUserAccessToken& token);

private:
    std::unique_ptr<CPrstTFTPInitializer> m_initializer;
    CPrstDBSession* m_session = nullptr;
    CITFTPController* m_hostController;
    std::map<std::string, std::unique_ptr<CIQuery>> m_queries;
    CIQuery* m_currentQuery = nullptr;
    std::unique_ptr<CPrstQueryTimeOut> m_timeOut;
    bool m_forceCommitAfterSelect = false;
    int32_t m_maxSelectCount = 10000;
};
