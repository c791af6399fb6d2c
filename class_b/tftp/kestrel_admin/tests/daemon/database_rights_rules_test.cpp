// The console's rights rules in a running daemon with the SQLite plug-in, each request sent by
// kestrelctl as a user would send it: a user's update needs write on a record as it is read, and its
// "domains" key adds and takes away only domains where the user writes; an insert names only domains
// where the user creates; and a role's own line for a table narrows its "*" line in listings, counts
// and writes alike. No refusal changes a row of any table.
#include "admin_daemon.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "test_support/hlx_test.h"
#include "test_support/sql/hostile_where.h"
#include "tftp_database/testing/CPrstSeedFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using kestrel_admin::test::CAdminDaemon;
using kestrel_admin::test::everyRecord;
using kestrel_admin::test::listing;
using kestrel_admin::test::names_t;
using kestrel_admin::test::request;
using kestrel_admin::test::valueOf;

namespace {

// The three secured record types whose domains a user's text names, by their console commands.
struct CKind {
    const char* prefix;
    const char* insert;
    const char* update;
    const char* remove;
    const char* select;
    const char* className;
    const char* table;
};

const std::vector<CKind>& kinds() {
    static const std::vector<CKind> all{
        {"p", "ip", "up", "dp", "sp", "CPrstTFTPPolicy", "tftp_policy"},
        {"d", "id", "ud", "dd", "sd", "CPrstDomain", "hlx_domains"},
        {"g", "idg", "udg", "ddg", "sdg", "CPrstDomainGroup", "hlx_domain_groups"},
    };
    return all;
}

std::string refusal(const std::string& oid, const std::string& className) {
    return "code=nak\nmessage=Cannot commit record " + oid + " of class " + className + ". (Access denied.)\n\n";
}

class DatabaseRightsRules : public ::testing::Test {
protected:
    // A daemon on a database that the fill seeded, serving.
    void start(const std::function<void(CPrstSeedFixture&)>& fill) {
        admin = std::make_unique<CAdminDaemon>();
        admin->seed(fill);
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
    }
    void TearDown() override {
        if (admin) {
            EXPECT_EQ(admin->stop(), 0) << admin->daemon.log();
        }
    }

    // The replies of one kestrelctl session of the user (the administrator for "") to the requests.
    std::vector<std::string> session(const std::string& user, const std::string& requests) {
        return admin->ctlReplies(user, requests);
    }
    std::string ask(const std::string& user, const std::string& command, const std::vector<std::string>& pairs) {
        const std::vector<std::string> replies = session(user, request(command, pairs));
        EXPECT_EQ(replies.size(), 1u);
        return replies.empty() ? std::string() : replies.front();
    }
    // A key of the one record of the kind that the administrator lists by the name.
    std::string valueOfRecord(const CKind& kind, const std::string& name, const std::string& key) {
        return valueOf(ask("", kind.select, {"where=T.NAME='" + name + "'"}), key);
    }
    // The request, refused as the commit refuses a write of the record, and not a row of any table
    // changed (the key generators may move).
    void expectRefused(const std::string& user, const std::string& command, const std::vector<std::string>& pairs,
                       const std::string& oid, const std::string& className) {
        const std::string before = everyRecord(admin->databaseFile());
        EXPECT_EQ(ask(user, command, pairs), refusal(oid, className));
        EXPECT_EQ(everyRecord(admin->databaseFile()), before);
    }

    // The domain ids of the record's membership rows, in ascending order, as libsqlite3 reads them.
    std::string membershipRows(const CKind& kind, const std::string& name) {
        const std::string table = kind.table;
        return prst_test::RawDatabase(admin->databaseFile())
            .value("SELECT group_concat(DOMAIN_ID) FROM (SELECT D.DOMAIN_ID FROM hlx_domain_id D JOIN " + table +
                   " T ON D.SRC_PK = T.PK AND D.SRC_TABLE = D.DOMAIN_ID || '_" + table + "' WHERE T.NAME = '" + name +
                   "' ORDER BY D.DOMAIN_ID)");
    }

    std::unique_ptr<CAdminDaemon> admin;
};

// Uma reads in R and writes in W and W2 (and creates in W only); her inserts join R, W and Observers.
class DatabaseDomainRights : public DatabaseRightsRules {
protected:
    void SetUp() override {
        start([](CPrstSeedFixture& seed) {
            seed.role("R", "policy:read/domain:read/domain_group:read");
            seed.role("W", "policy:read,write,create/domain:read,write,create/domain_group:read,write,create");
            seed.role("W2", "policy:read,write/domain:read,write/domain_group:read,write");
            seed.user("uma", "uma-secret", {"R", "W", "W2"}, true, "R,W");
        });
    }
};

// A record that uma may only read stays as it is, whatever domains her update names, and she cannot
// delete it; on her own records and those she writes, a domain she cannot write stays unless the
// text names it, and one she writes comes and goes.
TEST_F(DatabaseDomainRights, AnUpdateNeedsWriteAsTheRecordIsReadAndKeepsTheDomainsTheUserCannotWrite) {
    for (const CKind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        const std::string prefix = kind.prefix;
        std::string made;
        for (const auto& [name, domains] :
             std::vector<std::pair<std::string, std::string>>{{"-r", "R"}, {"-ro", "R,Observers"}, {"-w", "W"}})
            made += request(kind.insert, {"name=" + prefix + name, "domains=" + domains});
        for (const std::string& reply : session("", made))
            ASSERT_NE(reply.find("\ncode=ack\n"), std::string::npos) << reply;
        const std::string own = ask("uma", kind.insert, {"name=" + prefix + "-own"});
        ASSERT_NE(own.find("\ncode=ack\n"), std::string::npos) << own;
        ASSERT_EQ(valueOfRecord(kind, prefix + "-own", "domains"), "Administrators,Observers,R,W");

        for (const std::string& readOnly : {prefix + "-r", prefix + "-ro"}) {
            SCOPED_TRACE(readOnly);
            const std::string oid = valueOfRecord(kind, readOnly, "oid");
            const std::string where = "where=T.NAME='" + readOnly + "'";
            for (const std::vector<std::string>& keys : std::vector<std::vector<std::string>>{
                     {"description=x"}, {"domains=R,W"}, {"domains=W"}, {"domains=W", "description=x"}}) {
                std::vector<std::string> pairs{where};
                pairs.insert(pairs.end(), keys.begin(), keys.end());
                expectRefused("uma", kind.update, pairs, oid, kind.className);
            }
            expectRefused("uma", kind.remove, {where}, oid, kind.className);
        }

        struct Case {
            std::string record;
            std::vector<std::string> keys;
            // The record's domains afterwards; empty for a refusal.
            std::string domains;
        };
        const std::vector<Case> cases{
            {"-own", {"domains=W,W2"}, ""},
            {"-own", {"domains=Observers,W,W2"}, ""},
            {"-own", {"domains=Observers,R,W,W2"}, "Administrators,Observers,R,W,W2"},
            {"-own", {"domains=Observers,R,W2"}, "Administrators,Observers,R,W2"},
            {"-w", {"domains=Observers,W"}, ""},
            {"-w", {"domains=W,W2", "description=moved"}, "Administrators,W,W2"},
            {"-w", {"domains=W2"}, "Administrators,W2"},
        };
        for (const Case& c : cases) {
            const std::string name = prefix + c.record;
            SCOPED_TRACE(name + " " + c.keys.front());
            std::vector<std::string> pairs{"where=T.NAME='" + name + "'"};
            pairs.insert(pairs.end(), c.keys.begin(), c.keys.end());
            if (c.domains.empty()) {
                expectRefused("uma", kind.update, pairs, valueOfRecord(kind, name, "oid"), kind.className);
                continue;
            }
            EXPECT_EQ(ask("uma", kind.update, pairs), "count=1\ncode=ack\n\n");
            EXPECT_EQ(valueOfRecord(kind, name, "domains"), c.domains);
        }
        EXPECT_EQ(valueOfRecord(kind, prefix + "-w", "description"), "moved");
    }
}

// Uma's insert names only domains where she creates; Administrators and Observers, which every one of
// her records joins, may be named too and are stored once.
TEST_F(DatabaseDomainRights, AnInsertNamesOnlyDomainsWhereTheUserCreates) {
    std::string ownDomains = "0,1";
    for (const char* role : {"R", "W"})
        ownDomains += "," + prst_test::RawDatabase(admin->databaseFile())
                                .value(std::string("SELECT OID FROM hlx_domains WHERE NAME = '") + role + "'");
    for (const CKind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        int made = 0;
        for (const std::string domains : {"Administrators", "0", " Administrators", "Observers", "Observers,W", "W"}) {
            SCOPED_TRACE(domains);
            const std::string name = std::string(kind.prefix) + "-named" + std::to_string(++made);
            const std::string reply = ask("uma", kind.insert, {"name=" + name, "domains=" + domains});
            EXPECT_EQ(reply.rfind("oid=", 0), 0u) << reply;
            EXPECT_EQ(valueOfRecord(kind, name, "domains"), "Administrators,Observers,R,W");
            EXPECT_EQ(membershipRows(kind, name), ownDomains);
        }
        for (const std::string domains : {"W2", "R", "W,W2", "Observers,R"}) {
            SCOPED_TRACE(domains);
            const std::string before = everyRecord(admin->databaseFile());
            const std::string reply =
                ask("uma", kind.insert, {"name=" + std::string(kind.prefix) + "-refused", "domains=" + domains});
            EXPECT_EQ(reply.rfind("code=nak\nmessage=Cannot commit record ", 0), 0u) << reply;
            const std::string end = std::string(" of class ") + kind.className + ". (Access denied.)\n\n";
            EXPECT_TRUE(reply.size() > end.size() && reply.compare(reply.size() - end.size(), end.size(), end) == 0)
                << reply;
            EXPECT_EQ(everyRecord(admin->databaseFile()), before);
        }
    }
}

// Sam's role reads every table but policies, where it only writes; Tia has that role and one that
// reads policies; Cid's role creates everywhere but policies, and another role writes policies.
class DatabaseTableLines : public DatabaseRightsRules {
protected:
    void SetUp() override {
        start([](CPrstSeedFixture& seed) {
            seed.role("S", "*:read/policy:write");
            seed.role("V", "policy:read");
            seed.role("C", "*:read,write,create/policy:read");
            seed.role("E", "policy:read,write");
            seed.user("sam", "sam-secret", {"S"});
            seed.user("tia", "tia-secret", {"S", "V"});
            seed.user("cid", "cid-secret", {"C", "E"});
            // The hidden ones come first, so that a listing that reads them fills its first pages with
            // records that its read check drops.
            for (int i = 0; i < 12; ++i)
                seed.policy("s3c" + std::to_string(10 + i), "S");
            for (int i = 0; i < 8; ++i)
                seed.policy("v" + std::to_string(10 + i), "V");
            seed.policy("pe", "E");
        });
    }
};

// A count and a listing see exactly the policies that the read check lets through, page after page.
TEST_F(DatabaseTableLines, AListingAndACountSeeOnlyWhatTheTablesOwnLineGrants) {
    for (const char* pager : {"pk", "db"}) {
        SCOPED_TRACE(pager);
        const std::string type = std::string("pager_type=") + pager;
        EXPECT_EQ(session("sam", request("cp") + request("cp", {"where=T.NAME LIKE 's3c%'"}) + request("sp", {type})),
                  (std::vector<std::string>{"count=0\ncode=ack\n\n", "count=0\ncode=ack\n\n", "code=ack\n\n"}));
        const std::vector<std::string> replies =
            session("tia", request("cp") + request("sp", {type, "count=5"}) + request("snxp") + request("snxp"));
        ASSERT_EQ(replies.size(), 4u);
        EXPECT_EQ(replies[0], "count=8\ncode=ack\n\n");
        EXPECT_EQ(hlx::test::namesListed(replies[1]), (std::set<std::string>{"v10", "v11", "v12", "v13", "v14"}));
        EXPECT_EQ(hlx::test::namesListed(replies[2]), (std::set<std::string>{"v15", "v16", "v17"}));
        EXPECT_EQ(replies[3], "code=ack\n\n");
    }
}

// "*" grants Cid create and write, but the policy line says read: he neither inserts a policy into
// his role's domain nor moves one there, although he writes it through his other role.
TEST_F(DatabaseTableLines, AWriteIsJudgedByTheTablesOwnLine) {
    const std::string pe = valueOf(ask("", "sp", {"where=T.NAME='pe'"}), "oid");
    const std::string before = everyRecord(admin->databaseFile());
    const std::string inserted = ask("cid", "ip", {"name=c1", "domains=C"});
    EXPECT_EQ(inserted.rfind("code=nak\nmessage=Cannot commit record ", 0), 0u) << inserted;
    EXPECT_NE(inserted.find(" of class CPrstTFTPPolicy. (Access denied.)\n\n"), std::string::npos) << inserted;
    EXPECT_EQ(everyRecord(admin->databaseFile()), before);
    expectRefused("cid", "up", {"where=T.NAME='pe'", "domains=E,C"}, pe, "CPrstTFTPPolicy");
    expectRefused("cid", "up", {"where=T.NAME='pe'", "domains=C"}, pe, "CPrstTFTPPolicy");
    EXPECT_EQ(ask("cid", "up", {"where=T.NAME='pe'", "description=his"}), "count=1\ncode=ack\n\n");
    EXPECT_EQ(valueOf(ask("", "sp", {"where=T.NAME='pe'"}), "domains"), "Administrators,E");
}

// Every role reads domains, judged as every rights check judges it. Sam's role reads every table
// and writes domains, Wes's writes every table and Rita's reads every table; Olga's role is stored as
// the release before this one left "*:read/domain:write" (its "domain" row without read, since "*"
// read). The domain lab belongs to the four roles' domains.
class DatabaseRoleDomains : public DatabaseRightsRules {
protected:
    void SetUp() override {
        admin = std::make_unique<CAdminDaemon>();
        admin->seed([this](CPrstSeedFixture& seed) {
            for (const auto& [role, capabilities] : std::vector<std::pair<std::string, std::string>>{
                     {"S", "*:read/domain:write"}, {"W", "*:write"}, {"O", "*:read/domain:write"}, {"R", "*:read"}})
                roles[role] = seed.role(role, capabilities);
            seed.user("sam", "sam-secret", {"S"});
            seed.user("wes", "wes-secret", {"W"});
            seed.user("olga", "olga-secret", {"O"});
            seed.user("rita", "rita-secret", {"R"});
        });
        prst_test::RawDatabase(admin->databaseFile())
            .execute("UPDATE hlx_capability SET RIGHTS = 2 WHERE TARGET_CLASS = 'domain' AND ROLE_ID = " +
                     roleOID("O"));
        ASSERT_TRUE(admin->start()) << admin->daemon.log();
        const std::string lab = ask("", "id", {"name=lab", "domains=S,W,O,R"});
        ASSERT_EQ(lab.rfind("oid=", 0), 0u) << lab;
        ASSERT_EQ(valueOf(ask("", "sd", {"where=T.NAME='lab'"}), "domains"), "Administrators,O,R,S,W");
    }

    // The unique id of the role, which its capabilities name.
    std::string roleOID(const std::string& role) {
        return prst_test::RawDatabase(admin->databaseFile())
            .value("SELECT R.OID FROM hlx_roles R JOIN hlx_domains D ON D.PK = R.DOMAIN_REF WHERE D.NAME = '" + role +
                   "'");
    }
    // The capabilities of the role as the administrator lists them, "target:rights" joined by "/".
    std::string storedCapabilities(const std::string& role) {
        std::string text;
        for (const auto& record :
             listing(ask("", "sc", {"where=T.ROLE_ID=" + roleOID(role), "sort_column=T.TARGET_CLASS"})).records) {
            std::string target;
            std::string rights;
            for (const std::string& line : record) {
                if (line.rfind("target_class=", 0) == 0)
                    target = line.substr(13);
                else if (line.rfind("rights=", 0) == 0)
                    rights = line.substr(7);
            }
            text += (text.empty() ? "" : "/") + target + ":" + rights;
        }
        return text;
    }
    // What the user's login gives on the role's domain, as the login's log line writes it.
    std::string loginRights(const std::string& user, const std::string& role) {
        EXPECT_EQ(session(user, request("get_session")).size(), 1u);
        const std::string start = "User " + user + ", logged in with rights = '";
        EXPECT_TRUE(admin->daemon.waitForLog(start, std::chrono::seconds(10 * hlx::test::kSlowdown)))
            << admin->daemon.log();
        std::string line = kestrel_admin::test::lineWith(admin->daemon.log(), start);
        line = line.substr(line.find(start) + start.size());
        line = "//" + line.substr(0, line.find('\''));
        const std::string key = "//" + std::to_string(roles.at(role)) + "::";
        const size_t at = line.find(key);
        if (at == std::string::npos)
            return "no entry in " + line;
        const size_t from = at + key.size();
        return line.substr(from, line.find("//", from) - from);
    }

    std::map<std::string, int32_t> roles;
};

// Each user counts and lists lab through the role's domain alone; the login's rights on that domain
// say what the role's text says, with read on domains where the role had none, and none added for
// "*:read".
TEST_F(DatabaseRoleDomains, EveryRolesUserCountsAndListsTheDomainsOfTheRolesDomain) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"sam", "S"}, {"wes", "W"}, {"olga", "O"}, {"rita", "R"}};
    const std::map<std::string, std::string> rights{{"S", "*:read/domain:read,write,"},
                                                    {"W", "*:write/domain:read,write,"},
                                                    {"O", "*:read/domain:read,write,"},
                                                    {"R", "*:read,"}};
    for (const auto& [user, role] : cases) {
        SCOPED_TRACE(user);
        const std::vector<std::string> replies = session(
            user, request("cd", {"where=T.NAME='lab'"}) + request("sd", {"where=T.NAME='lab'"}) + request("sd"));
        ASSERT_EQ(replies.size(), 3u);
        EXPECT_EQ(replies[0], "count=1\ncode=ack\n\n");
        EXPECT_EQ(listing(replies[1]).names(), names_t{"lab"}) << replies[1];
        const names_t all = listing(replies[2]).names();
        EXPECT_NE(std::find(all.begin(), all.end(), "lab"), all.end()) << replies[2];
        EXPECT_EQ(loginRights(user, role), rights.at(role));
    }
}

// The role's capabilities are stored as its text reads; the role that an earlier release stored is
// read with read on domains, and a login writes nothing.
TEST_F(DatabaseRoleDomains, TheRolesCapabilitiesHoldTheReadOnDomainsOnlyWhereTheOneRuleLacksIt) {
    EXPECT_EQ(storedCapabilities("S"), "*:read/domain:read,write");
    EXPECT_EQ(storedCapabilities("W"), "*:write/domain:read,write");
    EXPECT_EQ(storedCapabilities("R"), "*:read");
    const std::string before = everyRecord(admin->databaseFile());
    EXPECT_EQ(loginRights("olga", "O"), "*:read/domain:read,write,");
    EXPECT_EQ(storedCapabilities("O"), "*:read/domain:write");
    EXPECT_EQ(everyRecord(admin->databaseFile()), before);
}

// A role that writes domains under the one rule, through its own "domain" line or through "*", lets
// its user update lab; a role that only reads domains does not.
TEST_F(DatabaseRoleDomains, AUserWhoseRoleWritesDomainsUpdatesTheDomainsOfTheRolesDomain) {
    for (const std::string user : {"sam", "wes", "olga"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(ask(user, "ud", {"where=T.NAME='lab'", "description=" + user}), "count=1\ncode=ack\n\n");
        EXPECT_EQ(valueOf(ask("", "sd", {"where=T.NAME='lab'"}), "description"), user);
        EXPECT_EQ(valueOf(ask("", "sd", {"where=T.NAME='lab'"}), "domains"), "Administrators,O,R,S,W");
    }
    expectRefused("rita", "ud", {"where=T.NAME='lab'", "description=rita"},
                  valueOf(ask("", "sd", {"where=T.NAME='lab'"}), "oid"), "CPrstDomain");
}

} // namespace
