#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPrstAccount.h"
#include "security/CDomainID.h"

#include <cstdint>
#include <deque>
#include <string>

class CPrstContext;

// A console user account (hlx_user_accounts): a user who logs in with a name and a password, whose
// access-control entries name the roles that give the rights and whose MIN_CREATE_RIGHTS (decimal
// domain ids, comma-separated) become the domains of the session's token. PASS holds the password
// enciphered under the console's key file, as the text of a hex store; no text form shows it.
// Text form: key=value lines description, domains, enabled, min_create_rights, mod_time, name, oid,
// password (always the mask).
class CPrstUserAccount : public CPrstAccount {
public:
    using domain_list_t = std::deque<CDomainID>;

    static std::string classNameConstant();
    static const std::string& staticClassName();
    static const std::string& tableName();
    // The lookup names "user_account.name" (the enabled accounts of a name, for the login) and
    // "user_account.any_name".
    static const std::string& USER_ACCOUNT_NAME();
    static const std::string& USER_ACCOUNT_ANY_NAME();

    CPrstUserAccount(CPrstContext* context, bool persistent);
    CPrstUserAccount(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstUserAccount() override;

    // Sets the keys the text carries; "name" is required and unique among the user accounts;
    // "password" may only be the mask, which keeps the password. Refused before anything changed.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    // The enabled accounts of the name, in key order; the caller owns the list.
    list_t* selectByName(const std::string& name, int32_t count);
    list_t* _selectSameName(const std::string& name) override;

    // MIN_CREATE_RIGHTS, one id per decimal token in stored order.
    domain_list_t minCreateRights() const;
    void setMinCreateRights(const domain_list_t& domains);
    // PASS as stored.
    std::string password() const { return m_password.value(); }
    // Takes the enciphered text; the mask keeps what is stored.
    void setPassword(const std::string& enciphered);

    CPrstUserAccount* newInstance(const CPrstID& id, bool persistent) override;
    CPrstUserAccount* newInstance(bool persistent) override;

private:
    CPrstAttr<std::string> m_password;
    CPrstAttr<std::string> m_minCreateRights;
};
