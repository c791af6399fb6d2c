#include "prst_generic/CPrstDeviceAccount.h"

#include "prst_generic/CACLUtil.h"
#include "prst_generic/CPrstGenericNames.h"
#include "security/CSecurityException.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"

namespace {
const char* const kDeviceString = "[__DB_TYPE_STRING__]";
const char* const kDeviceTime = "[__DB_TYPE_TIME_STAMP__]";
const char* const kDeviceWhere = "CPrstDeviceAccount::string";
} // namespace

std::string CPrstDeviceAccount::classNameConstant() {
    return DEVICE_ACCOUNT_CLASS_NAME();
}

const std::string& CPrstDeviceAccount::tableName() {
    return ACCOUNTS_TABLE_NAME();
}

const std::string& CPrstDeviceAccount::DEVICE_ACCOUNT_NAME() {
    static const std::string name("device_account.name");
    return name;
}

const std::string& CPrstDeviceAccount::DEVICE_ACCOUNT_NAME_CLASS() {
    static const std::string name("device_account.name_class");
    return name;
}

CPrstDeviceAccount::CPrstDeviceAccount(CPrstContext* context, bool persistent)
    : CPrstAccount(context, classNameConstant(), tableName(), persistent),
      m_class("ACLASS", kDeviceString, tableName(), std::string("device"), this),
      m_reconfigTime("RECONFIG_TIME", kDeviceTime, tableName(), hlx::CTimeT(0), this),
      m_reprovTime("REPROV_TIME", kDeviceTime, tableName(), hlx::CTimeT(0), this),
      m_subscriberID("SUBSCRIBER_ID", kDeviceString, tableName(), std::string(), this),
      m_subscriptionID("SUBSCRIPTION_ID", kDeviceString, tableName(), std::string(), this) {
    _setAttrsState(true);
}

CPrstDeviceAccount::CPrstDeviceAccount(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstAccount(context, id, tableName(), persistent), m_class("ACLASS", kDeviceString, tableName(), this),
      m_reconfigTime("RECONFIG_TIME", kDeviceTime, tableName(), this),
      m_reprovTime("REPROV_TIME", kDeviceTime, tableName(), this),
      m_subscriberID("SUBSCRIBER_ID", kDeviceString, tableName(), this),
      m_subscriptionID("SUBSCRIPTION_ID", kDeviceString, tableName(), this) {
    _setAttrsState(true);
}

CPrstDeviceAccount::~CPrstDeviceAccount() = default;

bool CPrstDeviceAccount::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    _setCommon(pairs, kDeviceWhere);
    if (pairs.exists("class"))
        setAccountClass(pairs.get("class"));
    if (pairs.exists("reconfig_time"))
        m_reconfigTime = _time(pairs.get("reconfig_time"));
    if (pairs.exists("reprov_time"))
        m_reprovTime = _time(pairs.get("reprov_time"));
    if (pairs.exists("subscriber_id"))
        m_subscriberID = pairs.get("subscriber_id");
    if (pairs.exists("subscription_id"))
        m_subscriptionID = pairs.get("subscription_id");
    return true;
}

std::string CPrstDeviceAccount::string() const {
    hlx::CStringMap pairs(false);
    _writeCommon(pairs);
    pairs.set("class", accountClass());
    pairs.set("reconfig_time", m_reconfigTime.value().dateUTC());
    pairs.set("reprov_time", m_reprovTime.value().dateUTC());
    pairs.set("subscriber_id", m_subscriberID.value());
    pairs.set("subscription_id", m_subscriptionID.value());
    return pairs.string();
}

std::string CPrstDeviceAccount::columnRef(const std::string& property) const {
    if (property == "class")
        return "T.ACLASS";
    return CPrstAccount::columnRef(property);
}

void CPrstDeviceAccount::remove() {
    if (!accessRights().has(CAccessRights::write))
        hlx::raise<CSecurityException>(
            HLX_SITE("CPrstDeviceAccount::remove"),
            HLX_MSG("Cannot commit record %1 of class %2.").push(uniqueID()).push(className()),
            HLX_MSG("Access denied."));
    if (isLoaded())
        CACLUtil(contextSession()).removeEntries(accessID());
    CPrstAccount::remove();
}

CPrstDeviceAccount::list_t* CPrstDeviceAccount::_selectSameName(const std::string& name) {
    return selectByName(name, 6, DEFAULT_QUERY_VALUE());
}

CPrstDeviceAccount::list_t* CPrstDeviceAccount::selectByName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect(DEVICE_ACCOUNT_NAME(), arguments, 0, mode, count);
}

CPrstDeviceAccount::list_t* CPrstDeviceAccount::selectByNameClass(const std::string& name,
                                                                  const std::string& accountClass, int32_t mode,
                                                                  int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    arguments.set("ACLASS", accountClass);
    return fastSelect(DEVICE_ACCOUNT_NAME_CLASS(), arguments, 0, mode, count);
}

CPrstDeviceAccount* CPrstDeviceAccount::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstDeviceAccount(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstDeviceAccount* CPrstDeviceAccount::newInstance(bool persistent) {
    return new CPrstDeviceAccount(context(), persistent);
}
