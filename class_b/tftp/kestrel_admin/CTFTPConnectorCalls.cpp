#include "kestrel_admin/CTFTPConnectorCalls.h"

#include "standard/CException.h"

// The connector task comes with the console's database; until then no task is ever started
// (CTFTPRConsoleHandler::proxyTask refuses), so none of these is reached.
namespace kestrel_admin::database {

namespace {
[[noreturn]] void noConnector(const char* where) {
    HLX_THROW_STATIC(where, HLX_MSG("Failed to start the proxy task."), HLX_MSG("Task failed to run."));
}
} // namespace

CTextCommand recordReply(CConnectorProxyTask&, ERecord, EOperation, const CUserAccessToken&, const hlx::CStringMap&) {
    noConnector("kestrel_admin::database::recordReply");
}

void streamRecords(CConnectorProxyTask&, ERecord, EOperation, CIDirectReplyProxy&, const CUserAccessToken&,
                   const hlx::CStringMap&) {
    noConnector("kestrel_admin::database::streamRecords");
}

void dumpPolicies(CConnectorProxyTask&, CIDirectReplyProxy&, const CUserAccessToken&, const hlx::CStringMap&) {
    noConnector("kestrel_admin::database::dumpPolicies");
}

void persistentObjectNames(CConnectorProxyTask&, hlx::CStringMap&) {
    noConnector("kestrel_admin::database::persistentObjectNames");
}

CTextCommand aliases(CConnectorProxyTask&) {
    noConnector("kestrel_admin::database::aliases");
}

void setNumeric(CConnectorProxyTask&, bool) {
    noConnector("kestrel_admin::database::setNumeric");
}

bool numeric(CConnectorProxyTask&) {
    noConnector("kestrel_admin::database::numeric");
}

} // namespace kestrel_admin::database
