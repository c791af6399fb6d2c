#include "rconsole_database/CCmdSQLOperation.h"

#include "extended/CExQueueFull.h"
#include "extended/CExceptionFacade.h"
#include "extended/CLog.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstQueryTimeOut.h"
#include "oodb_persistence/CPrstUserBase.h"
#include "prst_generic/CPrstExecuteQuery.h"
#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CRecordColumns.h"
#include "security/CDomainID.h"
#include "security/CDomainMemberships.h"
#include "security/CISecuredObject.h"
#include "security/CSecurityException.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Decimal digits only: the object id of a stored query rather than its name.
bool isQueryID(const std::string& value, int32_t& oid) {
    if (value.empty() || value.size() > 9)
        return false;
    for (const char c : value)
        if (c < '0' || c > '9')
            return false;
    oid = std::stoi(value);
    return true;
}

} // namespace

CCmdSQLOperation::CCmdSQLOperation(const std::string& commandName, CPrstContext* context, const CUserAccessToken& token,
                                   const std::string& typeName, CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args,
                                   result_t result)
    : CAsyncCommand(commandName), m_context(context), m_token(token), m_typeName(typeName), m_timeOut(timeOut),
      m_args(args), m_result(result) {}

CCmdSQLOperation::~CCmdSQLOperation() = default;

void CCmdSQLOperation::complete() {
    m_result.signal();
}

CMasterController* CCmdSQLOperation::errorSink() const {
    return m_context->controller()->masterController();
}

bool CCmdSQLOperation::isAdministrator(const CUserAccessToken& token) {
    return token.tableRights().hasDomain(CDomainID::administrators());
}

void CCmdSQLOperation::_startTimeOut(int32_t state) {
    if (m_timeOut != nullptr)
        m_timeOut->arm(state);
}

void CCmdSQLOperation::_cancelTimeOut(int32_t state) {
    if (m_timeOut != nullptr)
        m_timeOut->cancel(state);
}

bool CCmdSQLOperation::_domainCondition(int32_t right, const std::string& objectName, const std::string&,
                                        std::string& condition) const {
    const CTableRights& rights = m_token.tableRights();
    if (isAdministrator(m_token)) {
        condition.clear();
        return true;
    }
    if (rights.begin() == rights.end())
        return false;
    std::string ids;
    for (const auto& [domain, entry] : rights) {
        if (!entry.grants(objectName, right))
            continue;
        if (!ids.empty())
            ids += ",";
        ids += std::to_string(domain.id());
    }
    condition = " DI.DOMAIN_ID IN  (" + ids + ")";
    return !ids.empty();
}

std::string CCmdSQLOperation::_andConditions(const std::string& first, const std::string& second) {
    return CConsoleCondition::andConditions(first, second);
}

std::string CCmdSQLOperation::_whereClause(const hlx::CStringMap& args, const std::string& where,
                                           const std::string& condition, const std::string& objectName) {
    std::string clause = where;
    const std::string query = args.get("query", std::string());
    if (!query.empty()) {
        if (!where.empty())
            HLX_THROW("CCmdSelectPersistent::execute", HLX_MSG("Cannot process query."),
                      HLX_MSG("Cannot combine 'where' and 'query' arguments."));
        // Only an administrator session finds a query outside its own domains.
        std::unique_ptr<CPrstExecuteQuery> executor(
            isAdministrator(m_token) ? new CPrstExecuteQuery(m_context) : new CPrstExecuteQuery(m_context, m_token));
        hlx::CStringMap arguments(true);
        for (const auto& [key, value] : args)
            arguments.add(key, value);
        int32_t oid = 0;
        clause = isQueryID(query, oid) ? executor->execute(oid, arguments, objectName)
                                       : executor->execute(query, arguments, objectName);
    }
    return _andConditions(clause, condition);
}

void CCmdSQLOperation::_fail(hlx::CException& e) {
    CExceptionFacade* stack = errorSink()->exceptionFacade();
    e.addToStack(stack);
    m_result.setSucceeded(false);
    m_result.setException(*stack);
    stack->clear();
}

std::string CCmdSQLOperation::_consoleWhere(const std::string& where, const CRecordColumns& columns,
                                            const char* location) const {
    if (isAdministrator(m_token))
        return where;
    return CConsoleCondition::compile(where, columns, location);
}

void CCmdSQLOperation::_cancelAfterFailure(CPrstUserBase* prototype) {
    if (prototype == nullptr)
        return;
    try {
        prototype->_cancelAccess();
    } catch (hlx::CException& e) {
        if (CLog* log = errorSink()->logger())
            log->logOne(e);
    }
}

void CCmdSQLOperation::_afterCommit(const std::function<void()>& hook) {
    try {
        hook();
    } catch (CExQueueFull& e) {
        CExceptionFacade* stack = errorSink()->exceptionFacade();
        e.addToStack(stack);
        stack->flush();
    }
}

void CCmdSQLOperation::_checkWritable(const CISecuredObject& record, int32_t uniqueID,
                                      const std::string& className) const {
    if (isAdministrator(m_token) || !record.isSecured() || record.accessRights().has(CAccessRights::write))
        return;
    _refuseCommit(HLX_SITE("CCmdSQLOperation::_checkWritable"), uniqueID, className);
}

void CCmdSQLOperation::_checkNamedDomains(const CISecuredObject& record, const std::set<int32_t>& before, int32_t right,
                                          const std::string& objectName, int32_t uniqueID, const std::string& className,
                                          const std::set<int32_t>& exempt) const {
    if (isAdministrator(m_token) || !record.isSecured())
        return;
    const std::set<int32_t> after = record.domainMemberships()->ids();
    std::vector<int32_t> changed;
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed));
    const CTableRights& rights = m_token.tableRights();
    for (const int32_t id : changed)
        if (exempt.count(id) == 0 && !rights.grants(CDomainID(id), objectName, right))
            _refuseCommit(HLX_SITE("CCmdSQLOperation::_checkNamedDomains"), uniqueID, className);
}

void CCmdSQLOperation::_refuseCommit(const hlx::CThrowSite& site, int32_t uniqueID, const std::string& className) {
    hlx::raise<CSecurityException>(site, HLX_MSG("Cannot commit record %1 of class %2.").push(uniqueID).push(className),
                                   HLX_MSG("Access denied."));
}

void CCmdSQLOperation::_succeed(const std::string& key, int64_t value) {
    CTextCommand reply(CTextCommand::kAck);
    reply.set(key, std::to_string(value));
    *m_result.get() = reply;
    m_result.setSucceeded(true);
}
