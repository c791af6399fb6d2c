/*
 * Checks that seeding a database gives usable accounts, roles and policies, first through
 * CPrstSeedFixture in this process and then through the command-line program named by HLX_DB_SEED.
 * The fixture's result is judged by real logins and by deciphering the passwords. The program's
 * result is judged by its exit code and by reading the database file directly, including after
 * runs that must fail.
 */
#include "extended/CExceptionFacade.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "prst_generic/CLoginCredentials.h"
#include "prst_generic/CRoleHelper.h"
#include "security/CBlowfish.h"
#include "standard/CHexStore.h"
#include "tftp_database/testing/CPrstSeedFixture.h"
#include "test_support/hlx_test.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The table rights and password of one login on the fixture's session.
struct Seeded {
    bool succeeded = false;
    // Keyed by the id of the domain that each entry of rights belongs to, with the rights as text.
    std::map<int32_t, std::string> rights;
    std::vector<int32_t> domains;
    // As the login gives it, still enciphered; decipher() turns it back into plain text.
    std::string password;
};

Seeded loginOn(CPrstSeedFixture& fixture, const std::string& name) {
    CLoginCredentials::result_t result(new CCapabilities, &fixture.host());
    // The temporary runs the login and is gone at the end of the statement, while the outcome
    // stays in result.
    CLoginCredentials(&fixture.host(), fixture.session(), name, result).execute();
    Seeded out;
    out.succeeded = result.succeeded();
    const CRoleHelper helper(fixture.context());
    for (const auto& [domain, entry] : result.get()->tableRights())
        out.rights[domain.id()] = helper._tableRightsToString(entry);
    for (const CDomainID& domain : result.get()->domainIDs())
        out.domains.push_back(domain.id());
    out.password = result.get()->password();
    return out;
}

TEST(SeedFixture, MakesRolesUsersAndASuperUserWhoseLoginsGiveTheirRightsAndPasswords) {
    hlx::test::CTempDir folder;
    CPrstSeedFixture fixture(folder.file("db"), folder.file("storage"));
    fixture.open();
    const int32_t readers = fixture.role("readers", "policy:read");
    const int32_t writers = fixture.role("writers", "account:write,create");
    fixture.user("alice", "alice-pw", {"readers", "writers"});
    fixture.superUser("root", "root-pw");
    fixture.deviceAccount("cm1", "cable_modem", {"lab"});
    fixture.policy("p1", "lab");

    const Seeded alice = loginOn(fixture, "alice");
    ASSERT_TRUE(alice.succeeded);
    // Each role also has domain:read, which neither was given by name. The tables come in
    // alphabetical order, so it stands before policy and after account.
    EXPECT_EQ(alice.rights, (std::map<int32_t, std::string>{{readers, "domain:read/policy:read"},
                                                            {writers, "account:write,create/domain:read"}}));
    EXPECT_NE(alice.password, "alice-pw");
    EXPECT_EQ(fixture.decipher(alice.password), "alice-pw");

    const Seeded root = loginOn(fixture, "root");
    ASSERT_TRUE(root.succeeded);
    // Stops the test before at(0) below could throw on a missing entry. A super user has one
    // entry, under domain 0, which covers all tables.
    ASSERT_EQ(root.rights.size(), 1u);
    ASSERT_EQ(root.rights.count(0), 1u);
    EXPECT_EQ(root.rights.at(0), "*:read,write,execute,create");
    EXPECT_EQ(root.domains, std::vector<int32_t>{0});
    EXPECT_EQ(fixture.decipher(root.password), "root-pw");
    fixture.close();

    // The password deciphers with the key file it used, read anew; the built-in domain kept its type.
    hlx::CBlowfish cipher;
    // A second cipher, set up from the key file alone, shows that the stored password does not
    // depend on anything the closed fixture kept in memory.
    cipher.init_from_file(folder.file("storage"), "private_key.bin", hlx::CBlowfish::kKeyFileLength);
    hlx::CHexStore bytes(16, "-");
    // The password is stored as hexadecimal text and has to become bytes before it can be
    // decrypted.
    bytes.fromString(alice.password);
    std::string password;
    cipher.decrypt_string(bytes, password);
    EXPECT_EQ(password, "alice-pw");
    prst_test::RawDatabase raw(folder.file("db/kestrel.db"));
    EXPECT_EQ(raw.value("SELECT DOMAIN_TYPE FROM hlx_domains WHERE OID = 0"), "0");
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_access_control"), "1");
    EXPECT_EQ(raw.value("SELECT NAME FROM tftp_policy"), "p1");
}

int runSeed(const std::string& arguments) {
    const int status = std::system((std::string(HLX_DB_SEED) + " " + arguments + " 2>/dev/null").c_str());
    // Gives the program's exit code, or -1 when it did not exit normally, so a crash is not taken
    // for the expected failure code 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DbSeed, WritesItsRowsIntoFreshFoldersAndNothingOfAFailedRun) {
    hlx::test::CTempDir folder;
    const std::string places = folder.file("db") + " " + folder.file("storage");
    // The arguments pass through a shell, so the rights are quoted to keep the asterisk from being
    // expanded.
    EXPECT_EQ(runSeed(places + " role ops '*:read,write,create' user alice pw1 ops superuser root pw2 policy p1 lab"),
              0);
    {
        prst_test::RawDatabase raw(folder.file("db/kestrel.db"));
        EXPECT_EQ(raw.rows("SELECT NAME FROM hlx_user_accounts ORDER BY NAME"),
                  (std::vector<std::vector<std::string>>{{"alice"}, {"root"}}));
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_user_access_control"), "2");
        // One role is named in the arguments, yet two are stored: the run makes another besides
        // ops.
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_roles"), "2");
        EXPECT_EQ(raw.value("SELECT NAME FROM tftp_policy"), "p1");
        EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_user_accounts WHERE PASS = 'pw1' OR PASS = 'pw2'"), "0");
    }
    // A run that fails half-way stores nothing of itself.
    EXPECT_EQ(runSeed(places + " role dev policy:read user alice pw3 dev"), 1);
    EXPECT_EQ(runSeed(places + " role bad nosuch:read"), 1);
    EXPECT_EQ(runSeed(places + " user bob"), 1);
    prst_test::RawDatabase raw(folder.file("db/kestrel.db"));
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_roles"), "2");
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_user_accounts"), "2");
}

TEST(DbSeed, ThePoliciesLayoutPutsEachPolicyInTwoRolesFiveApartUnderNamesInAnotherOrder) {
    hlx::test::CTempDir folder;
    const std::string places = folder.file("db") + " " + folder.file("storage");
    ASSERT_EQ(runSeed(places + " policies 40 policy both d2,d3"), 0);
    prst_test::RawDatabase raw(folder.file("db/kestrel.db"));
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM hlx_roles R JOIN hlx_domains D ON D.PK = R.DOMAIN_REF WHERE D.NAME GLOB 'd[0-9]*'"), "10");
    // The 40 policies of the layout and the one called both, which uses domains the layout has
    // just made.
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM tftp_policy"), "41");
    EXPECT_EQ(raw.value("SELECT COUNT(DISTINCT NAME) FROM tftp_policy"), "41");
    // The names' order is not the keys'.
    EXPECT_NE(raw.value("SELECT group_concat(PK) FROM (SELECT PK FROM tftp_policy ORDER BY NAME)"),
              raw.value("SELECT group_concat(PK) FROM (SELECT PK FROM tftp_policy ORDER BY PK)"));
    // The role domains of each policy, by name: two that lie 5 apart, and the key decides them.
    const std::string domainsOf = "SELECT group_concat(N.NAME) FROM (SELECT N.NAME FROM hlx_domain_id DI JOIN "
                                  "hlx_domain_name_id N ON N.DOMAIN_ID = DI.DOMAIN_ID WHERE DI.SRC_PK = %1 AND "
                                  "DI.SRC_TABLE = DI.DOMAIN_ID || '_tftp_policy' AND N.NAME GLOB 'd[0-9]*' ORDER BY "
                                  "N.NAME) N";
    const auto domains = [&](const std::string& key) {
        std::string text = domainsOf;
        // Puts the key in place of %1. The query also compares SRC_TABLE, since rows of another
        // table may carry the same SRC_PK.
        text.replace(text.find("%1"), 2, key);
        return raw.value(text);
    };
    const auto keys = raw.rows("SELECT PK FROM tftp_policy WHERE NAME GLOB 'policy-*' ORDER BY PK");
    ASSERT_EQ(keys.size(), 40u);
    // k is the policy's position in key order, from 1, and not the key itself. Policy 1 gets d2
    // and d7; policy 9 gets d10 and d5, expected as d10,d5 because both the query and the
    // comparison sort names as text.
    for (size_t i = 0; i < keys.size(); ++i) {
        const int64_t k = static_cast<int64_t>(i) + 1;
        const std::string a = "d" + std::to_string(1 + k % 10);
        const std::string b = "d" + std::to_string(1 + (k + 5) % 10);
        EXPECT_EQ(domains(keys[i].at(0)), a < b ? a + "," + b : b + "," + a) << "policy " << k;
    }
    EXPECT_EQ(domains(raw.value("SELECT PK FROM tftp_policy WHERE NAME = 'both'")), "d2,d3");
    // A count of zero is refused just like one that is no number.
    EXPECT_EQ(runSeed(places + " policies 0"), 1);
    EXPECT_EQ(runSeed(places + " policies x"), 1);
}

} // namespace
