#pragma once

#include "extended/CAsyncCommand.h"
#include "extended/CExtAsyncResult.h"
#include "prst_generic/CLoginCredentials.h"
#include "security/CCapabilities.h"

#include <cstdint>
#include <string>

class CPrstTFTPContext;

// Carries the login lookup of a console user to the connector task's thread, which owns the
// session's database; the lookup fills the shared result and never throws.
class CCmdFindLoginCredentials : public CAsyncCommand {
public:
    using result_t = CExtAsyncResult<CCapabilities>;

    // The context is the open session's, not owned; the result is shared with the waiting caller.
    CCmdFindLoginCredentials(CPrstTFTPContext* context, const std::string& userName, result_t result);
    ~CCmdFindLoginCredentials() override;

    void execute(uint32_t threadIndex) override;
    void complete() override;

private:
    CLoginCredentials m_lookup;
    // The lookup keeps its own copy; this one signals the caller.
    result_t m_result;
};
