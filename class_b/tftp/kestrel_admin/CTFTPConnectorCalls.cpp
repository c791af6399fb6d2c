#include "kestrel_admin/CTFTPConnectorCalls.h"

#include "standard/CException.h"
#include "tftp_connector/CConnectorProxyTask.h"

namespace kestrel_admin::database {

namespace {

const char* recordName(ERecord record) {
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
    HLX_THROW_STATIC(where, HLX_MSG("The console does not carry out '%1' yet.").push(call),
                     HLX_MSG("Not supported."));
}

} // namespace

std::string callName(ERecord record, EOperation operation) {
    return std::string(operationName(operation)) + recordName(record);
}

CTextCommand recordReply(CConnectorProxyTask&, ERecord record, EOperation operation, const CUserAccessToken&,
                         const hlx::CStringMap&) {
    notYet("kestrel_admin::database::recordReply", callName(record, operation));
}

void streamRecords(CConnectorProxyTask&, ERecord record, EOperation operation, CIDirectReplyProxy&,
                   const CUserAccessToken&, const hlx::CStringMap&) {
    notYet("kestrel_admin::database::streamRecords", callName(record, operation));
}

void dumpPolicies(CConnectorProxyTask& task, CIDirectReplyProxy& channel, const CUserAccessToken& token,
                  const hlx::CStringMap& arguments) {
    task.dump(&channel, token, arguments);
}

void persistentObjectNames(CConnectorProxyTask&, hlx::CStringMap&) {
    notYet("kestrel_admin::database::persistentObjectNames", "getPersistentObjectNames");
}

CTextCommand aliases(CConnectorProxyTask&) {
    notYet("kestrel_admin::database::aliases", "getAliases");
}

void setNumeric(CConnectorProxyTask& task, bool numeric) {
    task.setSession(numeric ? 1 : 0);
}

bool numeric(CConnectorProxyTask& task) {
    return task.getSession() != 0;
}

} // namespace kestrel_admin::database
