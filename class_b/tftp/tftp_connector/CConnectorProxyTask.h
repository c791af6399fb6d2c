#pragma once

#include "ace_ext/CGeneralReactor.h"
#include "extended/CCommandQueueTask.h"
#include "extended/CExtAsyncResult.h"
#include "extended/CTextCommand.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CIDBFacade;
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
    using reply_result_t = CExtAsyncResult<CTextCommand>;

    // Reads the console's settings; opens nothing.
    explicit CConnectorProxyTask(CITFTPController* hostController);
    // Stops a thread that is still running, then frees the queries, the persistence set-up and the
    // commit time-out.
    ~CConnectorProxyTask() override;

    // On the task's thread: opens the session's persistence stack (all default classes). A failure is
    // logged and fails the start; startFailure then holds the text of what failed first.
    int32_t threadInit() override;
    const std::string& startFailure() const { return m_startFailure; }
    // Whether the session's database file turned out moved, removed or replaced: the task can do
    // nothing more with it, and a new task opens the file that is at the path now.
    bool databaseMoved() const;
    // The command loop; at its end the commit time-out is cancelled and the stack closed.
    int32_t threadMain() override;
    // Runs before every queued command: a failure that an earlier command handled stays on the
    // thread's stack otherwise, and the next failing command would report it as its own.
    bool deferCommand(CICommandQueueTaskHandler* handler, std::unique_ptr<CAsyncCommandPtr>& holder) override;

    // The database login of a console user: the account's table rights, its minimum-create domains
    // and its stored password text. Throws "Failed to find login credentials." when there is none.
    void findLoginCredentials(const std::string& userName, CTableRights& tableRights,
                              std::vector<CDomainID>& domainIDs, std::string& password);
    // Writes every policy through the reply proxy (the caller frames the reply); needs read on "*"
    // in the Administrators domain.
    void dump(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // The same for domain groups, domains, device accounts and key-values.
    void dumpGeneric(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // The session's numeric-output setting, kept in its persistence context.
    int32_t getSession();
    void setSession(int32_t numeric);

    // The listing commands of the six record types: the first page (select) or the next page of the
    // pager that the last select of the class and pager set up (select-next), written to the console
    // through the reply proxy; and the count, whose reply holds "count".
    void selectPolicy(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectNextPolicy(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                          const hlx::CStringMap& arguments);
    CTextCommand countPolicy(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectDomain(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectNextDomain(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                          const hlx::CStringMap& arguments);
    CTextCommand countDomain(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectDomainGroup(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                           const hlx::CStringMap& arguments);
    void selectNextDomainGroup(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                               const hlx::CStringMap& arguments);
    CTextCommand countDomainGroup(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectAccount(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectNextAccount(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                           const hlx::CStringMap& arguments);
    CTextCommand countAccount(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    void selectAccessControl(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                             const hlx::CStringMap& arguments);
    void selectNextAccessControl(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                 const hlx::CStringMap& arguments);
    CTextCommand countAccessControl(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // Without "sort_column" and "sort_order" the newest capabilities come first.
    void selectCapability(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                          const hlx::CStringMap& arguments);
    void selectNextCapability(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                              const hlx::CStringMap& arguments);
    CTextCommand countCapability(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // The writing commands of the six record types: the insert replies the new record's "oid", the
    // update and the delete the "count" of records changed or removed. Those of access-control
    // entries and capabilities are a super user's only; the delete of domain groups leaves the
    // stored queries' pages where they are.
    CTextCommand insertPolicy(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updatePolicy(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deletePolicy(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand insertDomain(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updateDomain(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deleteDomain(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand insertDomainGroup(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updateDomainGroup(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deleteDomainGroup(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand insertAccount(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updateAccount(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deleteAccount(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand insertAccessControl(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updateAccessControl(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deleteAccessControl(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand insertCapability(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand updateCapability(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    CTextCommand deleteCapability(const CUserAccessToken& token, const hlx::CStringMap& arguments);
    // On the caller's thread, nothing queued: "names" holds the session's console object names in
    // ascending order, joined by ", "; the aliases are one pair each.
    CTextCommand getPersistentObjectNames();
    CTextCommand getAliases();

    CPrstTFTPContext* context() const;
    CITFTPController* hostContext() const { return m_hostController; }

    bool forceCommitAfterSelect() const { return m_forceCommitAfterSelect; }
    int32_t maxSelectCount() const { return m_maxSelectCount; }
    CPrstQueryTimeOut* commitTimeOut() const { return m_timeOut.get(); }

protected:
    // The open session; throws "Cannot retrieve database session." before the thread opened it.
    CPrstDBSession* _session();
    // The context of the open session; throws as _session.
    CPrstTFTPContext* _openContext();
    // The bounds of a session's stored queries: the "pager" name, their number and their texts. A
    // select that needs room drops the least recently used query (by select or select-next) first.
    static constexpr size_t kMaxPagerName = 64;
    static constexpr size_t kMaxStoredQueries = 32;
    static constexpr size_t kMaxQueryTexts = 8 * 1024 * 1024;

    // The pager query of a select (mustExist false) or a select-next (true, and a select must have
    // set it up), keyed by the prototype class name and the "pager" argument; it becomes the current
    // query. The task keeps it.
    CIQuery* _query(const std::string& prototypeClassName, const hlx::CStringMap& arguments, bool mustExist);
    // Makes the stored query of the whole key select its next page afresh.
    void _query(const std::string& key);
    // Only one pager continues at a time: a newly current query stops the others.
    void _activateQuery(CIQuery* query);
    void _clearQueries();
    CIQuery* _setQueryMode(CIQuery* query);
    // Any entry for the Administrators domain, whatever its rights.
    static bool _isSuperUser(const CUserAccessToken& token);
    const std::map<std::string, std::unique_ptr<CIQuery>>& _storedQueries() const { return m_queries; }
    CIQuery* _currentQuery() const { return m_currentQuery; }

    // The course of every database operation, on the caller's thread: queues the command, waits for
    // it without a time-out, and on failure puts the command's stack on the calling thread's and
    // throws its outermost exception.
    template <class T>
    void _execute(CExtAsyncResult<T>& result, CAsyncCommand* command) {
        sendCommand(CAsyncCommandPtr(command));
        result.wait();
        if (!result.succeeded())
            _rethrow(*result.exception().get());
    }
    // A reply result: a new "nak" record with a fresh stack and the flag false.
    reply_result_t _replyResult() const;
    // Insert, update, delete and count: COMMAND(context, token, record type, commit time-out,
    // arguments, result). The stored queries are cleared first unless keepQueries.
    template <class COMMAND>
    CTextCommand _recordOperation(const std::string& recordType, const CUserAccessToken& token,
                                  const hlx::CStringMap& arguments, bool keepQueries = false) {
        reply_result_t result = _replyResult();
        if (!keepQueries)
            _clearQueries();
        _execute(result, new COMMAND(_openContext(), token, recordType, m_timeOut.get(), arguments, result));
        return CTextCommand(*result.get());
    }
    // The same for the operations of super users only; location names the operation.
    template <class COMMAND>
    CTextCommand _privilegedOperation(const char* location, const std::string& recordType,
                                      const CUserAccessToken& token, const hlx::CStringMap& arguments) {
        _requireSuperUser(location, token);
        return _recordOperation<COMMAND>(recordType, token, arguments);
    }
    // Select and select-next: COMMAND(reply proxy, pager query, context, token, record type, commit
    // time-out, arguments, result); the records reach the console through the reply proxy.
    template <class COMMAND>
    void _streamOperation(CIDirectReplyProxy* replyProxy, const std::string& prototypeClassName,
                          const std::string& recordType, const CUserAccessToken& token,
                          const hlx::CStringMap& arguments, bool next) {
        reply_result_t result = _replyResult();
        CIQuery* query = _query(prototypeClassName, arguments, next);
        // Only once the command ran are the texts of its query known, whether it listed or failed.
        try {
            _execute(result, new COMMAND(replyProxy, query, _openContext(), token, recordType, m_timeOut.get(),
                                         arguments, result));
        } catch (...) {
            _boundQueries(query);
            throw;
        }
        _boundQueries(query);
    }
    // Throws "Unable to execute privileged command." unless the token is a super user's; the failure
    // is on the calling thread's stack, as a command's would be.
    void _requireSuperUser(const char* location, const CUserAccessToken& token);

private:
    // The select and select-next of a record type (CConsoleRecordType); a select's page size is its
    // "count" (50 when missing) lowered to rconsole.max_select_count.
    template <class RECORDS>
    void _selectRecords(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                        const hlx::CStringMap& arguments, bool next);
    template <class RECORDS>
    CTextCommand _countRecords(const CUserAccessToken& token, const hlx::CStringMap& arguments);

    // COMMAND over the record type's classes; location names a super user's operation, null for
    // everyone's.
    template <template <class, class> class COMMAND, class RECORDS>
    CTextCommand _writeRecords(const char* location, const CUserAccessToken& token, const hlx::CStringMap& arguments,
                               bool keepQueries = false);
    [[noreturn]] void _rethrow(CExceptionFacade& commandStack);
    void _dump(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token, const hlx::CStringMap& arguments,
               int32_t dumpType);
    void _readSettings();
    void _destroyQuery(std::map<std::string, std::unique_ptr<CIQuery>>::iterator entry);
    // Drops the least recently used queries but keep until the stored ones are within the bounds.
    void _boundQueries(const CIQuery* keep);

    std::unique_ptr<CPrstTFTPInitializer> m_initializer;
    CPrstDBSession* m_session = nullptr;
    // The session's connection, kept from the start for the caller's thread: it lives while the task runs.
    CIDBFacade* m_facade = nullptr;
    std::string m_startFailure;
    CITFTPController* m_hostController;
    // Byte-wise key order.
    std::map<std::string, std::unique_ptr<CIQuery>> m_queries;
    CIQuery* m_currentQuery = nullptr;
    // When each stored query was last used, by key.
    std::map<std::string, uint64_t> m_queryUse;
    uint64_t m_queryClock = 0;
    std::unique_ptr<CPrstQueryTimeOut> m_timeOut;
    bool m_forceCommitAfterSelect = false;
    int32_t m_maxSelectCount = 10000;
};
