#include "prst_generic/CLoginCredentials.h"

#include "extended/CExceptionFacade.h"
#include "extended/CMasterController.h"
#include "oodb_persistence/CPrstConstants.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRequiredPrototype.h"
#include "prst_generic/CPrstRole.h"
#include "prst_generic/CPrstUserAccessControl.h"
#include "prst_generic/CPrstUserAccount.h"
#include "security/CSecurityException.h"
#include "standard/CException.h"

#include <exception>
#include <vector>

CLoginCredentials::CLoginCredentials(CMasterController* controller, CPrstDBSession* session,
                                     const std::string& userName, result_t result)
    : m_controller(controller), m_session(session), m_userName(userName), m_result(std::move(result)) {}

CLoginCredentials::~CLoginCredentials() = default;

void CLoginCredentials::execute() {
    CPrstUserAccount* accounts = nullptr;
    try {
        try {
            accounts = &requiredPrototype<CPrstUserAccount>(m_session, HLX_SITE("CLoginCredentials::execute"));
            accounts->_setAccess(2, 0);
            const CPrstLookupResult<CPrstAccount> found(accounts->selectByName(m_userName, 1));
            if (found.empty())
                hlx::raise<CSecurityException>(HLX_SITE("CLoginCredentials::execute"),
                                               HLX_MSG("Login failure for user '%1'.").push(m_userName),
                                               HLX_MSG("No such user account."));
            auto& account = dynamic_cast<CPrstUserAccount&>(found.first());
            std::deque<CDomainID> roles;
            requiredPrototype<CPrstUserAccessControl>(m_session, HLX_SITE("CLoginCredentials::execute"))
                .findDomainIDs({account.accessID()}, roles, 6);
            CTableRights rights;
            _findTableRights(roles, rights);
            CCapabilities& capabilities = *m_result.get();
            capabilities.setTableRights(rights);
            const CPrstUserAccount::domain_list_t domains = account.minCreateRights();
            capabilities.setDomainIDs(std::vector<CDomainID>(domains.begin(), domains.end()));
            capabilities.setPassword(account.password());
            m_result.setSucceeded(true);
            accounts->_setWriteAccess();
        } catch (std::bad_cast&) {
            hlx::raise<CSecurityException>(HLX_SITE("CLoginCredentials::execute"),
                                           HLX_MSG("Login failure for user '%1'.").push(m_userName),
                                           HLX_MSG("The account prototype is of another class."));
        }
    } catch (hlx::CException& e) {
        _cancel(accounts);
        _fail(e);
    } catch (std::exception& e) {
        _cancel(accounts);
        try {
            hlx::raise(HLX_SITE("CLoginCredentials::execute"),
                       HLX_MSG("Login failure for user '%1'.").push(m_userName), HLX_MSG("%1").push(e.what()));
        } catch (hlx::CException& failure) {
            _fail(failure);
        }
    }
}

void CLoginCredentials::_cancel(CPrstUserAccount* accounts) {
    // A login that failed leaves nothing open, a database failure included.
    if (accounts == nullptr)
        return;
    try {
        accounts->_cancelAccess();
    } catch (hlx::CException& cancel) {
        cancel.addToStack(m_controller != nullptr ? m_controller->exceptionFacade() : nullptr);
    }
}

void CLoginCredentials::_findTableRights(const std::deque<CDomainID>& roles, CTableRights& rights) {
    CPrstRole& prototype = requiredPrototype<CPrstRole>(m_session, HLX_SITE("CLoginCredentials::_findTableRights"));
    for (const CDomainID& id : roles) {
        const CPrstLookupResult<CPrstRole> found(prototype._selectByID(id, 6, DEFAULT_QUERY_VALUE()));
        if (found.size() != 1)
            hlx::raise<CSecurityException>(HLX_SITE("CLoginCredentials::_findTableRights"),
                                           HLX_MSG("Unable to find role matching domain ID %1.").push(id.id()),
                                           HLX_MSG("Internal DB error. Foreign key problem."));
        CTableRightsEntry entry;
        CPrstRole& role = found.first();
        role.tableRights(entry);
        rights.setEntry(role.domainID(), entry);
    }
}

void CLoginCredentials::_fail(hlx::CException& e) {
    CExceptionFacade local(nullptr);
    CExceptionFacade* facade = m_controller != nullptr ? m_controller->exceptionFacade() : &local;
    e.addToStack(facade);
    m_result.setSucceeded(false);
    m_result.setException(*facade);
    facade->clear();
}
