/*
 * Runs one login lookup as a queued command: execute lets the lookup fill the shared result, and
 * complete then signals it, which releases the thread that waits in findLoginCredentials.
 */
#include "tftp_connector/CCmdFindLoginCredentials.h"

#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_interfaces/CITFTPController.h"

CCmdFindLoginCredentials::CCmdFindLoginCredentials(CPrstTFTPContext* context, const std::string& userName,
                                                   result_t result)
    : CAsyncCommand("connector-find-login-credentials-command"),
      m_lookup(context->hostController(), context->session(), userName, result), m_result(result) {}

CCmdFindLoginCredentials::~CCmdFindLoginCredentials() = default;

void CCmdFindLoginCredentials::execute(uint32_t) {
    m_lookup.execute();
}

void CCmdFindLoginCredentials::complete() {
    m_result.signal();
}
