// The connector's insert, update and delete operations of the six console record types.

#include "tftp_connector/CCmdTFTPDeletePersistent.h"
#include "tftp_connector/CCmdTFTPInsertPersistent.h"
#include "tftp_connector/CCmdTFTPUpdatePersistent.h"
#include "tftp_connector/CConnectorProxyTask.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_database/CPrstTFTPContext.h"

#include <string>

template <template <class, class> class COMMAND, class RECORDS>
CTextCommand CConnectorProxyTask::_writeRecords(const char* location, const CUserAccessToken& token,
                                                const hlx::CStringMap& arguments, bool keepQueries) {
    using X = typename RECORDS::declared_t;
    using Y = typename RECORDS::concrete_t;
    if (location != nullptr)
        _requireSuperUser(location, token);
    return _recordOperation<COMMAND<X, Y>>(consoleRecordTypeName<RECORDS>(), token, arguments, keepQueries);
}

#define HLX_CONNECTOR_WRITE(OPERATION, COMMAND, RECORDS, GUARD, KEEP)                                                  \
    CTextCommand CConnectorProxyTask::OPERATION(const CUserAccessToken& token, const hlx::CStringMap& arguments) {     \
        return _writeRecords<COMMAND, RECORDS>(GUARD, token, arguments, KEEP);                                         \
    }

#define HLX_CONNECTOR_WRITES(NAME, RECORDS)                                                                            \
    HLX_CONNECTOR_WRITE(insert##NAME, CCmdTFTPInsertPersistent, RECORDS, nullptr, false)                               \
    HLX_CONNECTOR_WRITE(update##NAME, CCmdTFTPUpdatePersistent, RECORDS, nullptr, false)                               \
    HLX_CONNECTOR_WRITE(delete##NAME, CCmdTFTPDeletePersistent, RECORDS, nullptr, false)

#define HLX_CONNECTOR_PRIVILEGED_WRITES(NAME, RECORDS)                                                                 \
    HLX_CONNECTOR_WRITE(insert##NAME, CCmdTFTPInsertPersistent, RECORDS, "CConnectorProxyTask::insert" #NAME, false)   \
    HLX_CONNECTOR_WRITE(update##NAME, CCmdTFTPUpdatePersistent, RECORDS, "CConnectorProxyTask::update" #NAME, false)   \
    HLX_CONNECTOR_WRITE(delete##NAME, CCmdTFTPDeletePersistent, RECORDS, "CConnectorProxyTask::delete" #NAME, false)

HLX_CONNECTOR_WRITES(Policy, CPolicyRecords)
HLX_CONNECTOR_WRITES(Domain, CDomainRecords)
HLX_CONNECTOR_WRITE(insertDomainGroup, CCmdTFTPInsertPersistent, CDomainGroupRecords, nullptr, false)
HLX_CONNECTOR_WRITE(updateDomainGroup, CCmdTFTPUpdatePersistent, CDomainGroupRecords, nullptr, false)
// A select-next after it continues its pager's pages.
HLX_CONNECTOR_WRITE(deleteDomainGroup, CCmdTFTPDeletePersistent, CDomainGroupRecords, nullptr, true)
HLX_CONNECTOR_WRITES(Account, CAccountRecords)
HLX_CONNECTOR_PRIVILEGED_WRITES(AccessControl, CAccessControlRecords)
HLX_CONNECTOR_PRIVILEGED_WRITES(Capability, CCapabilityRecords)
