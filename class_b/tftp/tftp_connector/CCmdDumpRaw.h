#pragma once

#include "extended/CAsyncCommand.h"
#include "extended/CExtAsyncResult.h"
#include "security/CUserAccessToken.h"
#include "standard/CStringMap.h"

#include <cstdint>

class CIDirectReplyProxy;
class CPrstTFTPContext;

// The console's dump on the connector task's thread: the stored records as a script of console
// insert requests that can be fed back. The connector checks the user's rights before it queues
// the command, so the dump reads every record; text already sent stays sent when it fails.
class CCmdDumpRaw : public CAsyncCommand {
public:
    using result_t = CExtAsyncResult<uint32_t>;

    static constexpr int32_t kPolicies = 0;
    // Domain groups, domains, device accounts and key-values.
    static constexpr int32_t kGeneric = 1;

    // Neither the reply proxy nor the context is owned.
    CCmdDumpRaw(CIDirectReplyProxy* replyProxy, CPrstTFTPContext* context, const CUserAccessToken& token,
                const hlx::CStringMap& arguments, result_t result, int32_t dumpType);
    ~CCmdDumpRaw() override;

    void execute(uint32_t threadIndex) override;
    void complete() override;

    void _dumpPolicies();
    void _dumpGeneric();

private:
    void _fail(hlx::CException& e);

    CPrstTFTPContext* m_context;
    CUserAccessToken m_token;
    hlx::CStringMap m_arguments;
    result_t m_result;
    CIDirectReplyProxy* m_replyProxy;
    int32_t m_dumpType;
};
