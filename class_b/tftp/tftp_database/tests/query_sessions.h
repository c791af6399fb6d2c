/*
 * Gives each test one loaded host, a main session `db` on it and, on request, further sessions on
 * the same host. Records are made, filled from key=value text and committed through a session,
 * while `rows`, `value` and `count` read the database file directly, so a test can compare what a
 * session reports with what was stored. SetUp must load the host before the first session is
 * built, and the sessions are ended before the host goes.
 */
#pragma once

// Console sessions of the stored-query tests: the TFTP initializer in mode 2 with the secured records,
// the domains, the domain groups, the stored queries and the policies, on one database file of the
// harness.

#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CPrstDomainGroup.h"
#include "prst_generic/CPrstLookupResult.h"
#include "prst_generic/CPrstSQLQuery.h"
#include "tftp_database/tests/policy_sessions.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace query_test {

using namespace policy_test;
using rows_t = std::vector<std::vector<std::string>>;

// Built on the first call and shared by reference afterwards; it is both the class list of `db`
// and the default of `another`.
inline const std::deque<std::string>& queryClasses() {
    static const std::deque<std::string> names{"CPrstSecuredObjectImpl", "CPrstDomain",        "CPrstDomainGroup",
                                               "CPrstSQLQuery",          "CPrstTFTPPolicy",    "CPrstDeviceAccount",
                                               "CPrstUserAccount"};
    return names;
}

// Key=value lines from pairs, in the order given.
inline std::string lines(const std::vector<std::pair<std::string, std::string>>& pairs) {
    // Each pair ends with a newline, the last one too: {"name","a"}, {"text","b"} gives
    // "name=a\ntext=b\n", and no pairs give an empty text. Nothing is escaped, so a value holding
    // a newline would start another line.
    std::string text;
    for (const auto& [key, value] : pairs)
        text += key + "=" + value + "\n";
    return text;
}

class QuerySessions : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        db = std::make_unique<PolicySession>(host, queryClasses());
    }
    void TearDown() override {
        // The additional sessions end first, then `db`, while the host they were built on still
        // exists.
        others.clear();
        db.reset();
    }
    PolicySession& another(const std::deque<std::string>& classes = queryClasses()) {
        others.push_back(std::make_unique<PolicySession>(host, classes));
        // The reference stays good when more sessions are added, because the vector moves only the
        // pointers; it ends with TearDown.
        return *others.back();
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    prst_test::RawDatabase raw() { return prst_test::RawDatabase(host.folder.file("kestrel.db")); }
    rows_t rows(const std::string& sql) { return raw().rows(sql); }
    std::string value(const std::string& sql) { return raw().value(sql); }
    int32_t count(const std::string& table, const std::string& where = std::string()) {
        // An empty condition counts the whole table; count("hlx_domains", "PK = 3") runs "SELECT
        // COUNT(*) FROM hlx_domains WHERE PK = 3". The answer comes back as text, hence the
        // conversion.
        return std::stoi(value("SELECT COUNT(*) FROM " + table + (where.empty() ? "" : " WHERE " + where)));
    }

    std::unique_ptr<CPrstSQLQuery> newQuery(PolicySession& session) {
        return session.make<CPrstSQLQuery>("CPrstSQLQuery");
    }
    std::unique_ptr<CPrstSQLQuery> readQuery(PolicySession& session, int32_t pk) {
        return session.read<CPrstSQLQuery>("CPrstSQLQuery", "hlx_sql_query", pk);
    }
    // A new query set from the text and committed.
    std::unique_ptr<CPrstSQLQuery> storedQuery(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstSQLQuery> query = newQuery(session);
        query->fromString(text);
        query->commit(2, 6);
        return query;
    }
    std::unique_ptr<CPrstDomain> storedDomain(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstDomain> domain = session.make<CPrstDomain>("CPrstDomain");
        domain->fromString(text);
        domain->commit(2, 6);
        return domain;
    }
    std::unique_ptr<CPrstDomainGroup> storedGroup(PolicySession& session, const std::string& text) {
        std::unique_ptr<CPrstDomainGroup> group = session.make<CPrstDomainGroup>("CPrstDomainGroup");
        group->fromString(text);
        group->commit(2, 6);
        return group;
    }
    // A new policy of the name in the administrator's domains, committed.
    std::unique_ptr<CPrstTFTPPolicy> storedPolicy(PolicySession& session, const std::string& name) {
        std::unique_ptr<CPrstTFTPPolicy> policy = session.newPolicy();
        policy->fromString("name=" + name);
        policy->addTokenRoles(administratorToken());
        policy->commit(2, 6);
        return policy;
    }
    // The sample on which the lookups run.
    CPrstSQLQuery& queries(PolicySession& session) { return session.sample<CPrstSQLQuery>("CPrstSQLQuery"); }

    // Declared before the sessions, so it is destroyed after them.
    PolicyHost host;
    std::unique_ptr<PolicySession> db;
    std::vector<std::unique_ptr<PolicySession>> others;
};

} // namespace query_test
