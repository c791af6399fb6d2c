#pragma once

#include "extended/CTextCommand.h"
#include "kestrel_admin/CTFTPDatabaseCommands.h"
#include "security/CUserAccessToken.h"
#include "standard/CStringMap.h"

#include <string>

class CConnectorProxyTask;
class CIDirectReplyProxy;

// The database commands' calls into the session's connector task, one place for all of them, so that
// the commands keep their shape whatever the connector offers.
namespace kestrel_admin::database {

// Insert, delete, update and count: the record to answer with.
CTextCommand recordReply(CConnectorProxyTask& task, ERecord record, EOperation operation,
                         const CUserAccessToken& token, const hlx::CStringMap& arguments);
// Select and select-next: the connector task writes the records and the final ack itself.
void streamRecords(CConnectorProxyTask& task, ERecord record, EOperation operation, CIDirectReplyProxy& channel,
                   const CUserAccessToken& token, const hlx::CStringMap& arguments);
void dumpPolicies(CConnectorProxyTask& task, CIDirectReplyProxy& channel, const CUserAccessToken& token,
                  const hlx::CStringMap& arguments);
void persistentObjectNames(CConnectorProxyTask& task, hlx::CStringMap& names);
CTextCommand aliases(CConnectorProxyTask& task);
void setNumeric(CConnectorProxyTask& task, bool numeric);
bool numeric(CConnectorProxyTask& task);

// The connector's name of the record operation: "insertDomain", "selectNextPolicy" ...
std::string callName(ERecord record, EOperation operation);

} // namespace kestrel_admin::database
