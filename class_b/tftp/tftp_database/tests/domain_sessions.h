#pragma once

// Console sessions of the domain tests: the TFTP initializer in mode 2 with the secured records, the
// domains, the domain groups and the policies, on one database file of the harness, whose first
// session writes the built-in records.

#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "tftp_database/tests/policy_sessions.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace domain_test {

using namespace policy_test;
using table_t = std::vector<std::vector<std::string>>;

inline const std::deque<std::string>& domainClasses() {
    static const std::deque<std::string> names{"CPrstSecuredObjectImpl", "CPrstDomain", "CPrstDomainGroup",
                                               "CPrstTFTPPolicy"};
    return names;
}

// The keys of a text form in their order.
inline std::vector<std::string> textKeys(const std::string& text) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : hlx::CStringMap(text, "\n", 0, false))
        keys.push_back(key);
    return keys;
}

inline std::string textValue(const std::string& text, const std::string& key) {
    return hlx::CStringMap(text, "\n", 0, false).get(key, std::string());
}

// The sessions of one database file, the first opened with the domain classes.
class DomainSessions : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        if (openFirst)
            db = std::make_unique<PolicySession>(host, domainClasses());
    }
    void TearDown() override {
        others.clear();
        db.reset();
    }
    PolicySession& another(const std::deque<std::string>& classes = domainClasses()) {
        others.push_back(std::make_unique<PolicySession>(host, classes));
        return *others.back();
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    prst_test::RawDatabase raw() { return prst_test::RawDatabase(host.folder.file("kestrel.db")); }
    table_t rows(const std::string& sql) { return raw().rows(sql); }
    std::string value(const std::string& sql) { return raw().value(sql); }
    int32_t count(const std::string& table, const std::string& where = std::string()) {
        return std::stoi(value("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
    }
    void execute(const std::string& sql) { raw().execute(sql); }

    std::unique_ptr<CPrstDomain> newDomain(PolicySession& session) {
        return session.make<CPrstDomain>("CPrstDomain");
    }
    std::unique_ptr<CPrstDomainGroup> newGroup(PolicySession& session) {
        return session.make<CPrstDomainGroup>("CPrstDomainGroup");
    }
    std::unique_ptr<CPrstDomain> readDomain(PolicySession& session, int32_t pk) {
        return session.read<CPrstDomain>("CPrstDomain", "hlx_domains", pk);
    }
    std::unique_ptr<CPrstDomainGroup> readGroup(PolicySession& session, int32_t pk) {
        return session.read<CPrstDomainGroup>("CPrstDomainGroup", "hlx_domain_groups", pk);
    }
    // The stored record of the object id, read in the session.
    std::unique_ptr<CPrstDomain> domainOf(PolicySession& session, int32_t oid) {
        return readDomain(session, std::stoi(value("SELECT PK FROM hlx_domains WHERE OID = " + std::to_string(oid))));
    }
    std::unique_ptr<CPrstDomainGroup> groupOf(PolicySession& session, int32_t oid) {
        return readGroup(session,
                         std::stoi(value("SELECT PK FROM hlx_domain_groups WHERE OID = " + std::to_string(oid))));
    }
    // A new domain set from the text and committed.
    std::unique_ptr<CPrstDomain> storedDomain(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstDomain> domain = newDomain(session);
        domain->fromString(text);
        domain->commit(2, 6);
        return domain;
    }
    std::unique_ptr<CPrstDomainGroup> storedGroup(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstDomainGroup> group = newGroup(session);
        group->fromString(text);
        group->commit(2, 6);
        return group;
    }
    // The group numbers of a domain's list, in its order.
    static std::vector<int32_t> groupNumbers(CPrstDomain& domain) {
        std::vector<int32_t> numbers;
        for (auto it = domain.groupsBegin(); it != domain.groupsEnd(); ++it)
            numbers.push_back((*it)->key().first());
        return numbers;
    }
    static std::vector<int32_t> memberIDs(CPrstDomainGroup& group) {
        std::vector<int32_t> ids;
        for (auto it = group.membersBegin(); it != group.membersEnd(); ++it)
            ids.push_back((*it)->key().second());
        return ids;
    }
    // The stored links as (group OID, domain OID), ordered.
    table_t storedLinks() {
        return rows("SELECT G.OID, D.OID FROM hlx_bi_domgrp_links L, hlx_domain_groups G, hlx_domains D "
                    "WHERE G.PK = L.BI_SRC_REF AND D.PK = L.BI_DEST_REF ORDER BY G.OID, D.OID");
    }
    // A pointer to a group or domain that the test holds, as a caller hands one over.
    template <class X>
    CPrstLinkUserClassPtr<X> at(PolicySession& session, X& object) {
        return CPrstLinkUserClassPtr<X>(session.session, &object, nullptr);
    }

    PolicyHost host;
    bool openFirst = true;
    std::unique_ptr<PolicySession> db;
    std::vector<std::unique_ptr<PolicySession>> others;
};

inline std::string oidText(int32_t oid) {
    return std::to_string(oid);
}

} // namespace domain_test
