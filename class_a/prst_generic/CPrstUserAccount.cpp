#include "prst_generic/CPrstUserAccount.h"

#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CRoleHelper.h"
#include "security/CAccessID.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

namespace {
const char* const kUserString = "[__DB_TYPE_STRING__]";
const char* const kUserWhere = "CPrstUserAccount::string";
} // namespace

std::string CPrstUserAccount::classNameConstant() {
    return USER_ACCOUNT_CLASS_NAME();
}

const std::string& CPrstUserAccount::staticClassName() {
    return USER_ACCOUNT_CLASS_NAME();
}

const std::string& CPrstUserAccount::tableName() {
    return USER_ACCOUNTS_TABLE_NAME();
}

const std::string& CPrstUserAccount::USER_ACCOUNT_NAME() {
    static const std::string name("user_account.name");
    return name;
}

const std::string& CPrstUserAccount::USER_ACCOUNT_ANY_NAME() {
    static const std::string name("user_account.any_name");
    return name;
}

CPrstUserAccount::CPrstUserAccount(CPrstContext* context, bool persistent)
    : CPrstAccount(context, classNameConstant(), tableName(), persistent),
      m_password("PASS", kUserString, tableName(), std::string(), this),
      m_minCreateRights("MIN_CREATE_RIGHTS", kUserString, tableName(), std::string(), this) {
    _setAttrsState(true);
}

CPrstUserAccount::CPrstUserAccount(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstAccount(context, id, tableName(), persistent), m_password("PASS", kUserString, tableName(), this),
      m_minCreateRights("MIN_CREATE_RIGHTS", kUserString, tableName(), this) {
    _setAttrsState(true);
}

CPrstUserAccount::~CPrstUserAccount() = default;

bool CPrstUserAccount::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    // The console shows only the mask, so a text read back from a listing carries it.
    if (pairs.exists("password") && pairs.get("password") != passwordMask())
        _refuse(kUserWhere, HLX_MSG("A password cannot be set from text."));
    domain_list_t rights;
    const bool hasRights = pairs.exists("min_create_rights");
    if (hasRights)
        CRoleHelper(context())._translateListFromString(pairs.get("min_create_rights"), rights);
    _setCommon(pairs, kUserWhere);
    if (hasRights)
        setMinCreateRights(rights);
    return true;
}

std::string CPrstUserAccount::string() const {
    hlx::CStringMap pairs(false);
    _writeCommon(pairs);
    pairs.set("min_create_rights", CRoleHelper(context())._translateListToString(minCreateRights()));
    pairs.set("password", passwordMask());
    return pairs.string();
}

CPrstUserAccount::list_t* CPrstUserAccount::selectByName(const std::string& name, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect(USER_ACCOUNT_NAME(), arguments, 0, 6, count);
}

CPrstUserAccount::list_t* CPrstUserAccount::_selectSameName(const std::string& name) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect(USER_ACCOUNT_ANY_NAME(), arguments, 0, 6, DEFAULT_QUERY_VALUE());
}

CPrstUserAccount::domain_list_t CPrstUserAccount::minCreateRights() const {
    domain_list_t domains;
    std::string rest = m_minCreateRights.value();
    std::string token;
    while (!rest.empty() && hlx::next_token(rest, ',', token)) {
        if (hlx::CNumberConversion::isNumber(token))
            domains.emplace_back(hlx::CNumberConversion::toLong(token));
    }
    return domains;
}

void CPrstUserAccount::setMinCreateRights(const domain_list_t& domains) {
    std::string text;
    for (const CDomainID& domain : domains) {
        if (!text.empty())
            text += ",";
        text += std::to_string(domain.id());
    }
    m_minCreateRights = text;
}

void CPrstUserAccount::setPassword(const std::string& enciphered) {
    if (enciphered != passwordMask())
        m_password = enciphered;
}

CPrstUserAccount* CPrstUserAccount::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstUserAccount(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstUserAccount* CPrstUserAccount::newInstance(bool persistent) {
    return new CPrstUserAccount(context(), persistent);
}
