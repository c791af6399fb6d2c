// The connector's listing and counting operations of the six console record types.

#include "oodb_persistence/CPrstDBSession.h"
#include "rconsole_database/CCmdCountPersistent.h"
#include "rconsole_database/CCmdSelectPersistent.h"
#include "tftp_connector/CConnectorProxyTask.h"
#include "tftp_connector/CConsoleRecordTypes.h"
#include "tftp_database/CPrstTFTPContext.h"

#include <algorithm>
#include <string>
#include <vector>

template <class RECORDS>
void CConnectorProxyTask::_selectRecords(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                         const hlx::CStringMap& arguments, bool next) {
    using X = typename RECORDS::declared_t;
    using Y = typename RECORDS::concrete_t;
    const std::string recordType = consoleRecordTypeName<RECORDS>();
    if (next) {
        _streamOperation<CCmdSelectNextPersistent<X, Y>>(replyProxy, RECORDS::className(), recordType, token,
                                                         arguments, true);
        return;
    }
    hlx::CStringMap pageArguments(arguments);
    const int32_t count = arguments.getLong("count", CCmdSelectPersistent<X, Y>::kDefaultPageSize);
    if (count >= 1)
        pageArguments.set("count", std::min(count, maxSelectCount()));
    _streamOperation<CCmdSelectPersistent<X, Y>>(replyProxy, RECORDS::className(), recordType, token, pageArguments,
                                                 false);
}

template <class RECORDS>
CTextCommand CConnectorProxyTask::_countRecords(const CUserAccessToken& token, const hlx::CStringMap& arguments) {
    using X = typename RECORDS::declared_t;
    using Y = typename RECORDS::concrete_t;
    return _recordOperation<CCmdCountPersistent<X, Y>>(consoleRecordTypeName<RECORDS>(), token, arguments);
}

#define HLX_CONNECTOR_LISTING(NAME, RECORDS)                                                                      \
    void CConnectorProxyTask::select##NAME(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,         \
                                           const hlx::CStringMap& arguments) {                                    \
        _selectRecords<RECORDS>(replyProxy, token, arguments, false);                                             \
    }                                                                                                              \
    void CConnectorProxyTask::selectNext##NAME(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,     \
                                               const hlx::CStringMap& arguments) {                                \
        _selectRecords<RECORDS>(replyProxy, token, arguments, true);                                              \
    }                                                                                                              \
    CTextCommand CConnectorProxyTask::count##NAME(const CUserAccessToken& token, const hlx::CStringMap& arguments) { \
        return _countRecords<RECORDS>(token, arguments);                                                          \
    }

HLX_CONNECTOR_LISTING(Policy, CPolicyRecords)
HLX_CONNECTOR_LISTING(Domain, CDomainRecords)
HLX_CONNECTOR_LISTING(DomainGroup, CDomainGroupRecords)
HLX_CONNECTOR_LISTING(Account, CAccountRecords)
HLX_CONNECTOR_LISTING(AccessControl, CAccessControlRecords)

void CConnectorProxyTask::selectCapability(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                           const hlx::CStringMap& arguments) {
    hlx::CStringMap sorted(arguments);
    if (!sorted.exists("sort_column") && !sorted.exists("sort_order")) {
        sorted.set("sort_column", "mod_time");
        sorted.set("sort_order", "desc");
    }
    _selectRecords<CCapabilityRecords>(replyProxy, token, sorted, false);
}

void CConnectorProxyTask::selectNextCapability(CIDirectReplyProxy* replyProxy, const CUserAccessToken& token,
                                               const hlx::CStringMap& arguments) {
    _selectRecords<CCapabilityRecords>(replyProxy, token, arguments, true);
}

CTextCommand CConnectorProxyTask::countCapability(const CUserAccessToken& token, const hlx::CStringMap& arguments) {
    return _countRecords<CCapabilityRecords>(token, arguments);
}

CTextCommand CConnectorProxyTask::getPersistentObjectNames() {
    CTextCommand reply(CTextCommand::kAck);
    const auto& listed = _session()->objectNames();
    std::vector<std::string> names(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : ", ") + names[i];
    reply.set("names", joined);
    return reply;
}

CTextCommand CConnectorProxyTask::getAliases() {
    CTextCommand reply(CTextCommand::kAck);
    for (const auto& [alias, name] : _session()->aliases())
        reply.add(alias, name);
    return reply;
}
