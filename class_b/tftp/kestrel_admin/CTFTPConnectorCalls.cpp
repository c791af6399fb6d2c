/*
 * Turns a record type and an operation into the matching member call on the connector task.
 * Insert, update, delete and count come back as one record through recordReply, while
 * streamRecords hands the reply channel to the task for select and select-next. A pair that the
 * called function does not serve ends in an exception naming the call. The remaining functions
 * pass the policy dump, object names, aliases and numeric flag straight to the same task.
 */
#include "kestrel_admin/CTFTPConnectorCalls.h"

#include "standard/CException.h"
#include "tftp_connector/CConnectorProxyTask.h"

namespace kestrel_admin::database {

namespace {

const char* recordName(ERecord record) {
    // Without a default case, a compiler that checks enum switches can point out a new record
    // type. The empty string is reached only by a value outside the enumerators.
    switch (record) {
    case ERecord::domain:
        return "Domain";
    case ERecord::domainGroup:
        return "DomainGroup";
    case ERecord::account:
        return "Account";
    case ERecord::accessControl:
        return "AccessControl";
    case ERecord::capability:
        return "Capability";
    case ERecord::policy:
        return "Policy";
    }
    return "";
}

const char* operationName(EOperation operation) {
    // The words follow the connector's method names, so remove gives "delete" and not its own
    // name.
    switch (operation) {
    case EOperation::insert:
        return "insert";
    case EOperation::remove:
        return "delete";
    case EOperation::update:
        return "update";
    case EOperation::select:
        return "select";
    case EOperation::selectNext:
        return "selectNext";
    case EOperation::count:
        return "count";
    }
    return "";
}

// The connector's calls that the console does not make yet are refused by name, so that the session
// learns what it asked for is missing rather than that the database failed.
[[noreturn]] void notYet(const char* where, const std::string& call) {
    HLX_THROW_STATIC(where, HLX_MSG("The console does not carry out '%1' yet.").push(call), HLX_MSG("Not supported."));
}

} // namespace

std::string callName(ERecord record, EOperation operation) {
    // Operation first, then record: remove with domainGroup gives "deleteDomainGroup".
    return std::string(operationName(operation)) + recordName(record);
}

CTextCommand recordReply(CConnectorProxyTask& task, ERecord record, EOperation operation, const CUserAccessToken& token,
                         const hlx::CStringMap& arguments) {
    using write_t = CTextCommand (CConnectorProxyTask::*)(const CUserAccessToken&, const hlx::CStringMap&);
    // The three writes share one signature, so one pointer type fits them all. The brace lists
    // below must keep this member order; a swapped pair would still compile and run the wrong
    // write.
    struct Writes {
        write_t insert;
        write_t update;
        write_t remove;
    };
    const auto writes = [](ERecord type) -> Writes {
        switch (type) {
        case ERecord::domain:
            return {&CConnectorProxyTask::insertDomain, &CConnectorProxyTask::updateDomain,
                    &CConnectorProxyTask::deleteDomain};
        case ERecord::domainGroup:
            return {&CConnectorProxyTask::insertDomainGroup, &CConnectorProxyTask::updateDomainGroup,
                    &CConnectorProxyTask::deleteDomainGroup};
        case ERecord::account:
            return {&CConnectorProxyTask::insertAccount, &CConnectorProxyTask::updateAccount,
                    &CConnectorProxyTask::deleteAccount};
        case ERecord::accessControl:
            return {&CConnectorProxyTask::insertAccessControl, &CConnectorProxyTask::updateAccessControl,
                    &CConnectorProxyTask::deleteAccessControl};
        case ERecord::capability:
            return {&CConnectorProxyTask::insertCapability, &CConnectorProxyTask::updateCapability,
                    &CConnectorProxyTask::deleteCapability};
        case ERecord::policy:
            return {&CConnectorProxyTask::insertPolicy, &CConnectorProxyTask::updatePolicy,
                    &CConnectorProxyTask::deletePolicy};
        }
        // Null pointers lead a record that matched no case on to the refusal at the end.
        return {nullptr, nullptr, nullptr};
    };
    write_t write = nullptr;
    if (operation == EOperation::insert)
        write = writes(record).insert;
    else if (operation == EOperation::update)
        write = writes(record).update;
    else if (operation == EOperation::remove)
        write = writes(record).remove;
    // Still null for select, select-next and count, which are no writes; count is tried next.
    if (write != nullptr)
        return (task.*write)(token, arguments);
    if (operation == EOperation::count) {
        switch (record) {
        case ERecord::domain:
            return task.countDomain(token, arguments);
        case ERecord::domainGroup:
            return task.countDomainGroup(token, arguments);
        case ERecord::account:
            return task.countAccount(token, arguments);
        case ERecord::accessControl:
            return task.countAccessControl(token, arguments);
        case ERecord::capability:
            return task.countCapability(token, arguments);
        case ERecord::policy:
            return task.countPolicy(token, arguments);
        }
    }
    // Reached by select and select-next, which have no single-record reply: policy with selectNext
    // is refused as 'selectNextPolicy'. Since notYet never returns, no value is needed here.
    notYet("kestrel_admin::database::recordReply", callName(record, operation));
}

void streamRecords(CConnectorProxyTask& task, ERecord record, EOperation operation, CIDirectReplyProxy& channel,
                   const CUserAccessToken& token, const hlx::CStringMap& arguments) {
    using select_t =
        void (CConnectorProxyTask::*)(CIDirectReplyProxy*, const CUserAccessToken&, const hlx::CStringMap&);
    const bool next = operation == EOperation::selectNext;
    // Tested before the lookup because next is false for everything but select-next; without this,
    // an insert would be run as a select.
    if (operation != EOperation::select && !next)
        notYet("kestrel_admin::database::streamRecords", callName(record, operation));
    select_t call = nullptr;
    switch (record) {
    case ERecord::domain:
        call = next ? &CConnectorProxyTask::selectNextDomain : &CConnectorProxyTask::selectDomain;
        break;
    case ERecord::domainGroup:
        call = next ? &CConnectorProxyTask::selectNextDomainGroup : &CConnectorProxyTask::selectDomainGroup;
        break;
    case ERecord::account:
        call = next ? &CConnectorProxyTask::selectNextAccount : &CConnectorProxyTask::selectAccount;
        break;
    case ERecord::accessControl:
        call = next ? &CConnectorProxyTask::selectNextAccessControl : &CConnectorProxyTask::selectAccessControl;
        break;
    case ERecord::capability:
        call = next ? &CConnectorProxyTask::selectNextCapability : &CConnectorProxyTask::selectCapability;
        break;
    case ERecord::policy:
        call = next ? &CConnectorProxyTask::selectNextPolicy : &CConnectorProxyTask::selectPolicy;
        break;
    }
    // Null only when the record matched no case; calling through a null member pointer would be
    // undefined behaviour.
    if (call == nullptr)
        notYet("kestrel_admin::database::streamRecords", callName(record, operation));
    (task.*call)(&channel, token, arguments);
}

void dumpPolicies(CConnectorProxyTask& task, CIDirectReplyProxy& channel, const CUserAccessToken& token,
                  const hlx::CStringMap& arguments) {
    // No ack is sent here; the dump command sends it once this returns.
    task.dump(&channel, token, arguments);
}

void persistentObjectNames(CConnectorProxyTask& task, hlx::CStringMap& names) {
    // The caller passes the ack it is building as the map, so the names become fields of that
    // reply.
    names.merge(task.getPersistentObjectNames());
}

CTextCommand aliases(CConnectorProxyTask& task) {
    return task.getAliases();
}

void setNumeric(CConnectorProxyTask& task, bool numeric) {
    // The flag is kept as the task's session number: true is stored as 1 and false as 0, and
    // numeric reads back anything other than 0 as true.
    task.setSession(numeric ? 1 : 0);
}

bool numeric(CConnectorProxyTask& task) {
    return task.getSession() != 0;
}

} // namespace kestrel_admin::database
