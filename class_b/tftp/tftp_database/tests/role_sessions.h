#pragma once

// Console sessions of the role tests: the TFTP initializer in mode 2 with the secured records, the
// domains, the domain groups, the capabilities, the roles and the policies, on one database file of
// the harness, whose first session writes the built-in records.

#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstRole.h"
#include "prst_generic/CRoleHelper.h"
#include "tftp_database/tests/policy_sessions.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace role_test {

using namespace policy_test;
using rows_t = std::vector<std::vector<std::string>>;

inline const std::deque<std::string>& roleClasses() {
    static const std::deque<std::string> names{"CPrstSecuredObjectImpl", "CPrstDomain", "CPrstDomainGroup",
                                               "CPrstCapability", "CPrstRole", "CPrstTFTPPolicy"};
    return names;
}

// The keys of a text form in their order, and one value.
inline std::vector<std::string> keysOf(const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : hlx::CStringMap(text, "\n", 0, false))
        keys.push_back(key);
    return keys;
}
inline std::string valueOf(const std::string& text, const std::string& key) {
    return hlx::CStringMap(text, "\n", 0, false).get(key, std::string());
}

// The failure that the call throws; a call that returns fails the test.
inline hlx::CException failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (hlx::CException& e) {
        return e;
    }
    ADD_FAILURE() << "no failure";
    return hlx::CException();
}

// The sessions of one database file, the first opened with the role classes.
class RoleSessions : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        db = std::make_unique<PolicySession>(host, roleClasses());
    }
    void TearDown() override {
        others.clear();
        db.reset();
    }
    PolicySession& another(const std::deque<std::string>& classes = roleClasses()) {
        others.push_back(std::make_unique<PolicySession>(host, classes));
        return *others.back();
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    prst_test::RawDatabase raw() { return prst_test::RawDatabase(host.folder.file("kestrel.db")); }
    rows_t rows(const std::string& sql) { return raw().rows(sql); }
    std::string value(const std::string& sql) { return raw().value(sql); }
    int32_t count(const std::string& table, const std::string& where = std::string()) {
        return std::stoi(value("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
    }
    void execute(const std::string& sql) { raw().execute(sql); }

    std::unique_ptr<CPrstRole> newRole(PolicySession& session) { return session.make<CPrstRole>("CPrstRole"); }
    std::unique_ptr<CPrstRole> readRole(PolicySession& session, int32_t pk) {
        return session.read<CPrstRole>("CPrstRole", "hlx_roles", pk);
    }
    std::unique_ptr<CPrstCapability> newCapability(PolicySession& session) {
        return session.make<CPrstCapability>("CPrstCapability");
    }
    std::unique_ptr<CPrstCapability> readCapability(PolicySession& session, int32_t pk) {
        return session.read<CPrstCapability>("CPrstCapability", "hlx_capability", pk);
    }
    std::unique_ptr<CPrstDomain> newDomain(PolicySession& session) { return session.make<CPrstDomain>("CPrstDomain"); }
    std::unique_ptr<CPrstDomain> readDomain(PolicySession& session, int32_t pk) {
        return session.read<CPrstDomain>("CPrstDomain", "hlx_domains", pk);
    }
    // A new role set from the text and committed.
    std::unique_ptr<CPrstRole> storedRole(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstRole> role = newRole(session);
        role->fromString(text);
        role->commit(2, 6);
        return role;
    }
    std::unique_ptr<CPrstDomain> storedDomain(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstDomain> domain = newDomain(session);
        domain->fromString(text);
        domain->commit(2, 6);
        return domain;
    }
    // The role's links as (name key, target class, rights) from the tables.
    rows_t storedLinks(int32_t rolePK) {
        return rows("SELECT L.DEST_NAME_KEY, C.TARGET_CLASS, C.RIGHTS FROM hlx_role_links L, hlx_capability C "
                    "WHERE C.PK = L.DEST_ATTR_REF AND L.SRC_ATTR_REF = " +
                    std::to_string(rolePK) + " ORDER BY L.DEST_NAME_KEY");
    }
    // The role's capabilities text as its text form writes it.
    static std::string capabilitiesOf(CPrstRole& role) { return valueOf(role.string(), "capabilities"); }

    PolicyHost host;
    std::unique_ptr<PolicySession> db;
    std::vector<std::unique_ptr<PolicySession>> others;
};

} // namespace role_test
