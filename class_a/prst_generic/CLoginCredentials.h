#pragma once

#include "extended/CExtAsyncResult.h"
#include "security/CCapabilities.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"

#include <deque>
#include <string>

class CMasterController;
class CPrstDBSession;
class CPrstUserAccount;

namespace hlx {
class CException;
}

// The database half of a console user's login: finds the enabled account of the name and hands back,
// through the shared result, the table rights of its roles (keyed by each role's domain id), the
// domain ids of its MIN_CREATE_RIGHTS and its stored password text, which only the console handler
// reads. It checks no password. Runs once, on the thread that owns the session; every failure
// arrives in the result, with the table access cancelled, never as a throw.
class CLoginCredentials {
public:
    using result_t = CExtAsyncResult<CCapabilities>;

    CLoginCredentials(CMasterController* controller, CPrstDBSession* session, const std::string& userName,
                      result_t result);
    CLoginCredentials(const CLoginCredentials&) = delete;
    CLoginCredentials& operator=(const CLoginCredentials&) = delete;
    virtual ~CLoginCredentials();

    void execute();
    // One entry per role domain id; throws CSecurityException unless each id matches exactly one role.
    void _findTableRights(const std::deque<CDomainID>& roles, CTableRights& rights);

private:
    void _cancel(CPrstUserAccount* accounts);
    // The failure onto the thread's exception stack, the stack into the result, the stack cleared.
    void _fail(hlx::CException& e);

    CMasterController* m_controller;
    CPrstDBSession* m_session;
    std::string m_userName;
    result_t m_result;
};
