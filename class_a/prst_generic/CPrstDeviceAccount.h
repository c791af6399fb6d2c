#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPrstAccount.h"
#include "standard/CTimeT.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A device account (hlx_accounts), the console's "account": a device known by its name and account
// class (ACLASS, "device" unless told), with its subscriber and subscription ids and the times of its
// last reconfiguration and reprovisioning. Its access-control entries tie it to domains. Text form:
// key=value lines class, description, domains, enabled, mod_time, name, oid, reconfig_time,
// reprov_time, subscriber_id, subscription_id.
class CPrstDeviceAccount : public CPrstAccount {
public:
    static std::string classNameConstant();
    static const std::string& tableName();
    // The lookup names "device_account.name" (every class) and "device_account.name_class".
    static const std::string& DEVICE_ACCOUNT_NAME();
    static const std::string& DEVICE_ACCOUNT_NAME_CLASS();

    CPrstDeviceAccount(CPrstContext* context, bool persistent);
    CPrstDeviceAccount(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstDeviceAccount() override;

    // Sets the keys the text carries; "name" is required and unique among all device accounts.
    // Refused before anything changed. Nothing is committed.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // "class" sorts by T.ACLASS; any other name as the base has it.
    std::string columnRef(const std::string& property) const override;
    // Refused without the write right; otherwise the account's access-control entries go first.
    void remove() override;

    const std::string& accountClass() const { return m_class.value(); }
    void setAccountClass(const std::string& accountClass) { m_class = accountClass; }

    list_t* _selectSameName(const std::string& name) override;
    // The accounts of the name and class; the caller owns the list.
    list_t* selectByNameClass(const std::string& name, const std::string& accountClass, int32_t mode, int32_t count);
    list_t* selectByName(const std::string& name, int32_t mode, int32_t count);

    CPrstDeviceAccount* newInstance(const CPrstID& id, bool persistent) override;
    CPrstDeviceAccount* newInstance(bool persistent) override;

private:
    CPrstAttr<std::string> m_class;
    CPrstAttr<hlx::CTimeT> m_reconfigTime;
    CPrstAttr<hlx::CTimeT> m_reprovTime;
    CPrstAttr<std::string> m_subscriberID;
    CPrstAttr<std::string> m_subscriptionID;
};
