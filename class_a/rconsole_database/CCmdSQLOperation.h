#pragma once

#include "extended/CAsyncCommand.h"
#include "extended/CExtAsyncResult.h"
#include "extended/CTextCommand.h"
#include "rconsole_database/CRecordColumns.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class CMasterController;
class CPrstContext;
class CPrstQueryTimeOut;
class CPrstUserBase;
class CISecuredObject;

// The base of the console's database commands, which a session's connector task builds on the
// handler's thread and runs on its own: the where clause with the user's domain condition and the
// stored queries, the session's commit time-out, and the failure path to the waiting caller.
//
// A session whose token holds the Administrators domain is an administrator session: its "where"
// and "sort_column" texts reach the back end as typed (the back end's guard checks them), and it
// sees every domain and every stored query. Any other session's texts are printed again from their
// parse under the console's condition grammar, it always gets the domain condition, and it finds
// stored queries within its own domains only.
class CCmdSQLOperation : public CAsyncCommand {
public:
    using result_t = CExtAsyncResult<CTextCommand>;

    // Neither the context nor the time-out is owned; the token, the arguments and the result are copied.
    CCmdSQLOperation(const std::string& commandName, CPrstContext* context, const CUserAccessToken& token,
                     const std::string& typeName, CPrstQueryTimeOut* timeOut, const hlx::CStringMap& args,
                     result_t result);
    ~CCmdSQLOperation() override;

    void complete() override;

    CPrstContext* context() const { return m_context; }
    const CUserAccessToken& token() const { return m_token; }
    const std::string& typeName() const { return m_typeName; }
    const hlx::CStringMap& args() const { return m_args; }
    result_t result() const { return m_result; }
    // The host, whose per-thread exception stacks the failures go to.
    CMasterController* errorSink() const;

    // Whether the token holds the Administrators domain, whatever its rights there.
    static bool isAdministrator(const CUserAccessToken& token);

protected:
    void _startTimeOut(int32_t state);
    void _cancelTimeOut(int32_t state);

    // The condition that keeps a listing to the domains in which the token has the right on the
    // object name as the read check has it (CTableRightsEntry::grants): empty for an administrator
    // session (true); " DI.DOMAIN_ID IN  (" and the ids otherwise, true when any qualified. The where
    // text no longer decides anything: a user cannot switch the filter off by naming the column.
    bool _domainCondition(int32_t right, const std::string& objectName, const std::string& where,
                          std::string& condition) const;
    static std::string _andConditions(const std::string& first, const std::string& second);
    // The user's condition (the where text, or the stored query's named by "query") and then the
    // domain condition.
    std::string _whereClause(const hlx::CStringMap& args, const std::string& where, const std::string& condition,
                             const std::string& objectName);
    void _fail(hlx::CException& e);

    // The "where" argument as it goes on: an administrator's text unchanged, anyone else's compiled
    // under the grammar, refused at the location otherwise.
    std::string _consoleWhere(const std::string& where, const CRecordColumns& columns, const char* location) const;
    // Ends the session's open access on the prototype's table after a failure; a failure to do so is
    // logged, so that the reply still names the first failure.
    void _cancelAfterFailure(CPrstUserBase* prototype);

    // The "where" of an update or a delete, before its transaction: a missing "where" and "query" is
    // refused with the message, a user's text is compiled under the grammar. Inline, so that the
    // refusal carries the module word of the code that runs the command.
    std::string _writeWhere(const CPrstUserBase& prototype, const std::string& objectName, const hlx::CMessage& message,
                            const char* location) const {
        if (!m_args.exists("where") && !m_args.exists("query"))
            HLX_THROW(location, message, HLX_MSG("No 'where' clause nor 'query' specified."));
        const std::string where = m_args.get("where", std::string());
        return where.empty() ? where : _consoleWhere(where, CRecordColumns::of(prototype, objectName), location);
    }
    // A write's success: the reply "ack" with its one key.
    void _succeed(const std::string& key, int64_t value);
    // The write commands' after-commit hook: a full queue is logged and the command still succeeds,
    // since the commit has happened; any other failure passes.
    void _afterCommit(const std::function<void()>& hook);
    // A user changes a record only when the rights it was read with hold write: the domains its text
    // names would otherwise give the very right the commit judges it by. Administrator sessions and
    // records without domains pass. Refused as the commit refuses.
    void _checkWritable(const CISecuredObject& record, int32_t uniqueID, const std::string& className) const;
    // Every domain that a user's text adds to the record, and every one it takes away, needs the
    // right on the table there (CTableRightsEntry::grants): a domain the user cannot write stays
    // only when the text names it again. The setter keeps the Administrators membership, so it is
    // never either; the exempt domains are not checked (an insert's Observers, which its domain step
    // adds anyway). Administrator sessions and records without domains pass. Refused as the commit
    // refuses.
    void _checkNamedDomains(const CISecuredObject& record, const std::set<int32_t>& before, int32_t right,
                            const std::string& objectName, int32_t uniqueID, const std::string& className,
                            const std::set<int32_t>& exempt = {}) const;

private:
    [[noreturn]] static void _refuseCommit(const hlx::CThrowSite& site, int32_t uniqueID, const std::string& className);

    CPrstContext* m_context;
    CUserAccessToken m_token;
    std::string m_typeName;
    CPrstQueryTimeOut* m_timeOut;
    hlx::CStringMap m_args;
    result_t m_result;
};
