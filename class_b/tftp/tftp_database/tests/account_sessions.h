#pragma once

// Console sessions of the account tests: the TFTP initializer in mode 2 with the role classes and the
// accounts, access-control entries, key values and samples, on one database file of the harness.

#include "prst_generic/CPrstDeviceAccessControl.h"
#include "prst_generic/CPrstDeviceAccount.h"
#include "prst_generic/CPrstKeyValue.h"
#include "prst_generic/CPrstSample.h"
#include "prst_generic/CPrstUserAccessControl.h"
#include "prst_generic/CPrstUserAccount.h"
#include "tftp_database/tests/role_sessions.h"

#include <deque>
#include <memory>
#include <string>

namespace account_test {

using namespace role_test;

inline const std::deque<std::string>& accountClasses() {
    static const std::deque<std::string> names{
        "CPrstSecuredObjectImpl", "CPrstDomain",        "CPrstDomainGroup",         "CPrstCapability",
        "CPrstRole",              "CPrstTFTPPolicy",    "CPrstDeviceAccount",       "CPrstUserAccount",
        "CPrstDeviceAccessControl", "CPrstUserAccessControl", "CPrstKeyValue",      "CPrstSample"};
    return names;
}

class AccountSessions : public RoleSessions {
protected:
    void SetUp() override {
        host.load();
        db = std::make_unique<PolicySession>(host, accountClasses());
    }
    PolicySession& another() {
        others.push_back(std::make_unique<PolicySession>(host, accountClasses()));
        return *others.back();
    }

    // A new object of the class set from the text and committed.
    template <class X>
    std::unique_ptr<X> stored(PolicySession& session, const std::string& className, const std::string& text) {
        std::unique_ptr<X> object = session.make<X>(className);
        object->fromString(text);
        object->commit(2, 6);
        return object;
    }
    std::unique_ptr<CPrstDeviceAccount> device(const std::string& text, PolicySession* session = nullptr) {
        return stored<CPrstDeviceAccount>(session ? *session : *db, "CPrstDeviceAccount", text);
    }
    std::unique_ptr<CPrstUserAccount> user(const std::string& text, PolicySession* session = nullptr) {
        return stored<CPrstUserAccount>(session ? *session : *db, "CPrstUserAccount", text);
    }
    std::unique_ptr<CPrstDeviceAccessControl> deviceEntry(const std::string& text) {
        return stored<CPrstDeviceAccessControl>(*db, "CPrstDeviceAccessControl", text);
    }
    std::unique_ptr<CPrstUserAccessControl> userEntry(const std::string& text) {
        return stored<CPrstUserAccessControl>(*db, "CPrstUserAccessControl", text);
    }
    // A user entry written straight into the table.
    void rawUserEntry(int32_t accessID, int32_t domainID, int32_t pk) {
        execute("INSERT INTO hlx_user_access_control (PK, DOMAIN_ID, ACCESS_ID, OID, MOD_TIME) VALUES (" +
                std::to_string(pk) + ", " + std::to_string(domainID) + ", " + std::to_string(accessID) + ", " +
                std::to_string(pk * 16) + ", 0)");
    }
    void rawDeviceEntry(int32_t accessID, int32_t domainID, int32_t pk) {
        execute("INSERT INTO hlx_access_control (PK, DOMAIN_ID, ACCESS_ID, OID, MOD_TIME) VALUES (" +
                std::to_string(pk) + ", " + std::to_string(domainID) + ", " + std::to_string(accessID) + ", " +
                std::to_string(pk * 16) + ", 0)");
    }
    // The text form without mod_time, which the commit stamps.
    static std::string withoutTime(const std::string& text) {
        hlx::CStringMap pairs(text, "\n", 0, false);
        pairs.erase("mod_time");
        return pairs.string();
    }
};

} // namespace account_test
