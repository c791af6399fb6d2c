/*
 * Runs a console session's database work on one thread of its own: the caller queues a command,
 * waits for its result, and gets a failure rethrown on the calling thread. threadInit opens the
 * session, threadMain closes it on the same thread, and _openContext throws while no session is
 * open. Pager queries outlive the command that made them: _query finds or creates them by class
 * and pager name, _boundQueries limits them, and _activateQuery lets one continue at a time.
 */
#include "tftp_connector/CConnectorProxyTask.h"

#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CConfigReaders.h"
#include "extended/CExceptionFacade.h"
#include "extended/CLog.h"
#include "oodb/CIDBFacade.h"
#include "oodb_persistence/CIQuery.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/CQueryFactory.h"
#include "rconsole_base/CIDirectReplyProxy.h"
#include "security/CAccessRights.h"
#include "security/CCapabilities.h"
#include "security/CRightsThrower.h"
#include "security/CSecurityException.h"
#include "tftp_connector/CCmdDumpRaw.h"
#include "tftp_connector/CCmdFindLoginCredentials.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_interfaces/CITFTPController.h"

#include <deque>

namespace {

const char* const kTaskName = "connector-proxy-task";

// Login names reach the reason of a failed login, which is logged: the name only when every byte is
// printable ASCII (a byte from 0x80 up counts as a control character).
std::string shownUserName(const std::string& name) {
    // The cast fixes the signedness that plain char leaves to the platform: byte 0xC3 becomes -61,
    // which is below 0x20, so a single accented letter in UTF-8 hides the whole name.
    for (const char c : name) {
        const auto byte = static_cast<signed char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "<non-printable characters>";
    }
    return name;
}

} // namespace

CConnectorProxyTask::CConnectorProxyTask(CITFTPController* hostController)
    : CCommandQueueTask<hlx::CSTGeneralReactor>(hostController, kTaskName, 1),
      m_initializer(std::make_unique<CPrstTFTPInitializer>()), m_hostController(hostController),
      m_timeOut(std::make_unique<CPrstQueryTimeOut>(reactor(), CPrstTFTPPolicy::classNameConstant(), hostController)) {
    _readSettings();
}

CConnectorProxyTask::~CConnectorProxyTask() {
    // The thread uses everything below; the owner should have stopped it already.
    if (thr_count() > 0)
        stop();
    m_currentQuery = nullptr;
    m_queries.clear();
    m_initializer.reset();
    m_timeOut.reset();
}

// Each key is read once; a value that is no number keeps the default, with a warning.
void CConnectorProxyTask::_readSettings() {
    int32_t timeOut = 600;
    if (m_hostController == nullptr)
        return;
    CMasterController::config_ptr_t config = m_hostController->config();
    if (config.isNull()) {
        m_timeOut->setTimeOut(timeOut);
        return;
    }
    const hlx::CConfigReaders& readers = hlx::CConfigReaders::of(*m_hostController);
    const auto readLong = [&](const std::string& key, int32_t defaultValue) {
        try {
            return static_cast<int32_t>(readers.number(key, config->get(key), defaultValue));
        } catch (const hlx::CException&) {
            if (CLog* log = m_hostController->logger())
                log->log(hlx::CException::warning,
                         HLX_MSG("The value '%1' of configuration key '%2' is not a number; the console uses %3.")
                             .push(config->get(key))
                             .push(key)
                             .push(defaultValue),
                         0);
            return defaultValue;
        }
    };
    const std::string& commitKey = hlx::CConfigNames::rconsoleForceCommitAfterSelect();
    m_forceCommitAfterSelect = readers.boolean(commitKey, config->get(commitKey), false);
    m_maxSelectCount = readLong(hlx::CConfigNames::rconsoleMaxSelectCount(), 10000);
    timeOut = readLong(hlx::CConfigNames::rconsoleCommitTimeOut(), 600);
    m_timeOut->setTimeOut(timeOut);
}

int32_t CConnectorProxyTask::threadInit() {
    try {
        m_session = m_initializer->init(m_hostController, 0, 1, std::deque<std::string>());
        m_facade = m_session->facade().get();
        m_timeOut->setSession(m_session);
        return 0;
    } catch (hlx::CException& e) {
        // A throw after init returned leaves m_session set; clearing it makes _session refuse
        // operations instead of handing out a session that the close below ends.
        m_session = nullptr;
        CExceptionFacade* stack = m_hostController->exceptionFacade();
        e.addToStack(stack);
        // The innermost text is saved before the close, whose own failure would join the same
        // stack.
        m_startFailure = stack->inner().text();
        // What the failed start opened goes on the thread that opened it.
        try {
            m_initializer->close();
        } catch (hlx::CException& closing) {
            closing.addToStack(stack);
        }
        stack->flush();
        return 1;
    }
}

int32_t CConnectorProxyTask::threadMain() {
    const int32_t result = CCommandQueueTask<hlx::CSTGeneralReactor>::threadMain();
    try {
        m_timeOut->cancelCurrent();
        m_initializer->close();
    } catch (hlx::CException& e) {
        _reportException(e);
    }
    // Reached after a failed close too, so that _session throws and databaseMoved answers false
    // once the command loop is over.
    m_session = nullptr;
    m_facade = nullptr;
    m_timeOut->setSession(nullptr);
    return result;
}

bool CConnectorProxyTask::databaseMoved() const {
    return m_facade != nullptr && m_facade->fileMoved();
}

bool CConnectorProxyTask::deferCommand(CICommandQueueTaskHandler*, std::unique_ptr<CAsyncCommandPtr>&) {
    if (m_hostController != nullptr)
        m_hostController->exceptionFacade()->clear();
    return false;
}

void CConnectorProxyTask::findLoginCredentials(const std::string& userName, CTableRights& tableRights,
                                               std::vector<CDomainID>& domainIDs, std::string& password) {
    CExtAsyncResult<CCapabilities> result(new CCapabilities, m_hostController);
    // _openContext runs on the calling thread before sendCommand, so without an open session it
    // throws and nothing is queued.
    sendCommand(CAsyncCommandPtr(new CCmdFindLoginCredentials(_openContext(), userName, result)));
    result.wait();
    if (!result.succeeded()) {
        *m_hostController->exceptionFacade() = *result.exception().get();
        hlx::raise(HLX_SITE("CConnectorProxyTask::findLoginCredentials"), HLX_MSG("Failed to find login credentials."),
                   HLX_MSG("Cannot determine access rights for user '%1'.").push(shownUserName(userName)), 0,
                   hlx::CException::audit);
    }
    // The reference points into the object that the result holds, so the values are copied out
    // before the result goes out of scope. A failure above leaves the caller's three arguments
    // untouched.
    const CCapabilities& found = *result.get();
    tableRights = found.tableRights();
    domainIDs = found.domainIDs();
    password = found.password();
}

void CConnectorProxyTask::dump(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                               const hlx::CStringMap& arguments) {
    _dump(replyProxy, token, arguments, CCmdDumpRaw::kPolicies);
}

void CConnectorProxyTask::dumpGeneric(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                      const hlx::CStringMap& arguments) {
    _dump(replyProxy, token, arguments, CCmdDumpRaw::kGeneric);
}

void CConnectorProxyTask::_dump(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                const hlx::CStringMap& arguments, int32_t dumpType) {
    const CRightsThrower check(CDomainID::administrators(), token, CAccessRights::read);
    CExtAsyncResult<uint32_t> result(new uint32_t(0), m_hostController);
    _execute(result, new CCmdDumpRaw(replyProxy, _openContext(), token, arguments, result, dumpType));
}

// getSession and setSession go straight to the context, not through the queue. The handler's
// thread calls the operations and waits for each command, so none of its commands is running
// meanwhile.
int32_t CConnectorProxyTask::getSession() {
    return _openContext()->numeric();
}

void CConnectorProxyTask::setSession(int32_t numeric) {
    _openContext()->setNumeric(numeric);
}

CPrstTFTPContext* CConnectorProxyTask::context() const {
    return m_initializer->tftpContext();
}

CPrstTFTPContext* CConnectorProxyTask::_openContext() {
    // Called for its throw alone; context by itself does not check that the session is open.
    _session();
    return context();
}

CPrstDBSession* CConnectorProxyTask::_session() {
    if (m_session == nullptr)
        HLX_THROW("CConnectorProxyTask::_session", HLX_MSG("Cannot retrieve database session."),
                  HLX_MSG("Invalid session handle."));
    return m_session;
}

CIQuery* CConnectorProxyTask::_query(const std::string& prototypeClassName, const hlx::CStringMap& arguments,
                                     bool mustExist) {
    // A page of no record is refused before any stored query is touched.
    if (!arguments.get("count", std::string()).empty() && arguments.getLong("count") < 1)
        HLX_THROW("CConnectorProxyTask::_query", HLX_MSG("Cannot process query."),
                  HLX_MSG("The 'count' argument must be at least 1."));
    const std::string pager = arguments.get("pager", std::string());
    // The name is kept in the key and in the query: a long one would hold the request's size twice.
    if (pager.size() > kMaxPagerName)
        HLX_THROW("CConnectorProxyTask::_query", HLX_MSG("Cannot process query."),
                  HLX_MSG("The 'pager' argument must be at most 64 bytes."));
    // A missing pager counts as the empty name: class X gives the key "X_", and with pager "a" it
    // gives "X_a".
    const std::string key = prototypeClassName + "_" + pager;
    const CQueryFactory factory(arguments, "pk");
    auto found = m_queries.find(key);
    // A select that asks for another pager type starts over with a new query.
    if (found != m_queries.end() && !mustExist && !factory.isType(found->second->type())) {
        // Erasing invalidates the iterator, so found is set to the end, which also leads into the
        // creation below.
        _destroyQuery(found);
        found = m_queries.end();
    }
    // A query that no select set up has nothing to continue: its windows would never move.
    if (mustExist && (found == m_queries.end() || !found->second->isPrepared()))
        HLX_THROW("CConnectorProxyTask::_query",
                  HLX_MSG("Cannot find query for pager %1, class %2.").push(pager).push(prototypeClassName),
                  HLX_MSG("No such query."));
    if (found == m_queries.end()) {
        std::unique_ptr<CIQuery> made(factory.create(key));
        found = m_queries.emplace(key, std::move(made)).first;
    }
    CIQuery* query = found->second.get();
    // Each stored query needs a stamp, because _boundQueries reads the stamps with at(), which
    // throws for a key without one. The clock only counts up, so a smaller stamp means an older
    // use.
    m_queryUse[key] = ++m_queryClock;
    _boundQueries(query);
    // Without a count the query keeps the page size it already has, so a select-next need not
    // repeat it. With the default maximum of 10000, a count of 50000 is cut to 10000.
    int32_t count = arguments.getLong("count", query->pageSize());
    if (count > m_maxSelectCount)
        count = m_maxSelectCount;
    query->setPageSize(count);
    // Activation comes after the checks, so a request that they refuse leaves the running pager
    // where it was.
    _activateQuery(query);
    return _setQueryMode(query);
}

void CConnectorProxyTask::_query(const std::string& key) {
    const auto found = m_queries.find(key);
    if (found == m_queries.end())
        HLX_THROW("CConnectorProxyTask::_query", HLX_MSG("Unable to invalidate query."),
                  HLX_MSG("No query matches key %1.").push(key));
    found->second->clearStarted();
}

void CConnectorProxyTask::_destroyQuery(std::map<std::string, std::unique_ptr<CIQuery>>::iterator entry) {
    if (entry->second.get() == m_currentQuery)
        m_currentQuery = nullptr;
    // The use entry goes first, because entry->first lives in the map node that the next erase
    // frees.
    m_queryUse.erase(entry->first);
    m_queries.erase(entry);
}

// Each pass recounts all stored queries and drops at most one, the one with the smallest stamp
// apart from keep. With 33 queries of little text, the first pass drops one; the second finds 32,
// which is still within the bound, and returns.
void CConnectorProxyTask::_boundQueries(const CIQuery* keep) {
    for (;;) {
        size_t texts = 0;
        auto oldest = m_queries.end();
        for (auto entry = m_queries.begin(); entry != m_queries.end(); ++entry) {
            texts += entry->second->textSize();
            // The kept query counts towards the totals but is never chosen, because the caller
            // goes on using its pointer.
            if (entry->second.get() != keep &&
                (oldest == m_queries.end() || m_queryUse.at(entry->first) < m_queryUse.at(oldest->first)))
                oldest = entry;
        }
        // No candidate means that at most keep is left: it may exceed the text bound on its own,
        // and the loop must still end.
        if (oldest == m_queries.end() || (m_queries.size() <= kMaxStoredQueries && texts <= kMaxQueryTexts))
            return;
        _destroyQuery(oldest);
    }
}

void CConnectorProxyTask::_activateQuery(CIQuery* query) {
    // The others were stopped when this query became the current one, so there is nothing left to
    // do.
    if (query == m_currentQuery)
        return;
    for (auto& [key, stored] : m_queries) {
        if (stored.get() != query)
            stored->clearStarted();
    }
    m_currentQuery = query;
}

// The entries stay in the map under their keys. With no current query, the next _activateQuery
// goes through its loop again.
void CConnectorProxyTask::_clearQueries() {
    for (auto& [key, stored] : m_queries)
        stored->clearStarted();
    m_currentQuery = nullptr;
}

CIQuery* CConnectorProxyTask::_setQueryMode(CIQuery* query) {
    query->setMode(m_forceCommitAfterSelect ? 4 : 6);
    return query;
}

bool CConnectorProxyTask::_isSuperUser(const CUserAccessToken& token) {
    return token.tableRights().hasDomain(CDomainID::administrators());
}

CConnectorProxyTask::reply_result_t CConnectorProxyTask::_replyResult() const {
    return reply_result_t(new CTextCommand(CTextCommand::kNak), m_hostController);
}

void CConnectorProxyTask::_requireSuperUser(const char* location, const CUserAccessToken& token) {
    if (_isSuperUser(token))
        return;
    // The exception is caught where it is raised so that it can go on the calling thread's stack
    // first. _rethrow then throws a plain hlx::CException, so callers catch the same type as after
    // a failed command, not CSecurityException.
    try {
        hlx::raise<CSecurityException>(HLX_SITE(location), HLX_MSG("Unable to execute privileged command."),
                                       HLX_MSG("You need to become a 'super user' to execute this command"));
    } catch (CSecurityException& e) {
        CExceptionFacade* stack = m_hostController->exceptionFacade();
        e.addToStack(stack);
        _rethrow(*stack);
    }
}

void CConnectorProxyTask::_rethrow(CExceptionFacade& commandStack) {
    CExceptionFacade* stack = m_hostController->exceptionFacade();
    // _requireSuperUser passes the thread's own stack, which needs no copy. A command's stack
    // replaces what the calling thread's stack held, and the copy thrown below is of its outermost
    // exception.
    if (stack != &commandStack)
        *stack = commandStack;
    throw hlx::CException(stack->outer());
}
