/*
 * Checks what a login hands back: the table rights per role domain, the domains of
 * min_create_rights and the stored password, or an error with none of these. Each test stores
 * accounts, roles and entries, then calls login(), which copies the result into plain values. A
 * failed login must also cancel the database access once and keep the stored password out of the
 * exception text. The recorder is reset just before a login whose calls are counted, so the setup
 * does not add to the count.
 */
#include "extended/CExceptionFacade.h"
#include "prst_generic/CLoginCredentials.h"
#include "prst_generic/CRoleHelper.h"
#include "tftp_database/tests/account_sessions.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace account_test;

namespace {

// What one login handed back.
struct Login {
    bool succeeded = false;
    // Keyed by the id of the role's domain, with the rights in text form, such as
    // "domain:read/policy:read".
    std::map<int32_t, std::string> rights;
    std::vector<int32_t> domains;
    std::string password;
    std::string message;
    std::string reason;
    // The text of the whole exception stack, which the tests search for the stored password.
    std::string stackText;
};

class LoginCredentials : public AccountSessions {
protected:
    Login login(const std::string& name) {
        CLoginCredentials::result_t result(new CCapabilities, &host);
        {
            // The inner block destroys the credentials object before the result is read, so the
            // tests see the result as it stands once the login is completely over.
            CLoginCredentials credentials(&host, db->session, name, result);
            credentials.execute();
        }
        Login out;
        out.succeeded = result.succeeded();
        const CCapabilities& capabilities = *result.get();
        const CRoleHelper helper(db->context());
        for (const auto& [domain, entry] : capabilities.tableRights())
            out.rights[domain.id()] = helper._tableRightsToString(entry);
        for (const CDomainID& domain : capabilities.domainIDs())
            out.domains.push_back(domain.id());
        out.password = capabilities.password();
        CExceptionFacade& stack = *result.exception().get();
        // Only a stack that holds something has an outer exception to ask. Otherwise message,
        // reason and stack text stay empty.
        if (stack.size() > 0) {
            out.message = stack.outer().message().formatted();
            out.reason = stack.outer().reason().formatted();
            stack.text(out.stackText);
        }
        // An error must travel in the result alone, so the host's own exception stack has to be
        // empty after every login, failed or not.
        EXPECT_EQ(host.exceptionFacade()->size(), 0u);
        return out;
    }
    // The password goes in by setPassword(), already in its stored form. No cipher takes part, so
    // a test can compare it unchanged with what the login returns.
    std::unique_ptr<CPrstUserAccount> account(const std::string& text, const std::string& password) {
        std::unique_ptr<CPrstUserAccount> made = db->make<CPrstUserAccount>("CPrstUserAccount");
        made->fromString(text);
        made->setPassword(password);
        made->commit(2, 6);
        return made;
    }
    // A login can fail after the account has been read, so rights, domains and password are all
    // checked to be empty: no partial result may come out.
    void expectFailed(const Login& out, const std::string& message, const std::string& reason) {
        EXPECT_FALSE(out.succeeded);
        EXPECT_EQ(out.message, message);
        EXPECT_EQ(out.reason, reason);
        EXPECT_TRUE(out.rights.empty());
        EXPECT_TRUE(out.domains.empty());
        EXPECT_EQ(out.password, "");
    }
};

TEST_F(LoginCredentials, AUserWithTwoRolesGetsTheRightsOfBothTheMinCreateRightsAndThePassword) {
    std::unique_ptr<CPrstRole> readers = storedRole(*db, "name=readers\ncapabilities=policy:read");
    std::unique_ptr<CPrstRole> writers = storedRole(*db, "name=writers\ncapabilities=account:write,create");
    std::unique_ptr<CPrstDomain> lab = storedDomain(*db, "name=lab");
    // min_create_rights takes names and ids side by side: "lab,1" comes back as the id of lab
    // followed by 1, in the order given.
    account("name=alice\nmin_create_rights=lab,1", "0A-1B-2C-3D-4E-5F-60-71");
    userEntry("account=alice\nrole=writers");
    userEntry("account=alice\nrole=readers");
    recorder().reset();
    const Login out = login("alice");
    ASSERT_TRUE(out.succeeded) << out.message << " " << out.reason;
    // The rights of the two roles stay apart under their own domain ids and are not merged. Both
    // show domain:read, which neither capability text asked for.
    EXPECT_EQ(out.rights, (std::map<int32_t, std::string>{
                              {readers->domainID().id(), "domain:read/policy:read"},
                              {writers->domainID().id(), "account:write,create/domain:read"}}));
    EXPECT_EQ(out.domains, (std::vector<int32_t>{lab->uniqueID(), 1}));
    EXPECT_EQ(out.password, "0A-1B-2C-3D-4E-5F-60-71");
    EXPECT_EQ(recorder().calls("cancelAccess"), 0);
}

TEST_F(LoginCredentials, AnUnknownOrDisabledUserFailsWithTheAccessCancelled) {
    account("name=off\nenabled=false", "0A-0B");
    // "OFF" differs from the stored name only in case.
    for (const std::string& name : {std::string("nobody"), std::string("off"), std::string("OFF")}) {
        SCOPED_TRACE(name);
        recorder().reset();
        const Login out = login(name);
        // An unknown name and a disabled account give the same reason, so the caller cannot tell
        // them apart. The message repeats the name as it was typed.
        expectFailed(out, "Login failure for user '" + name + "'.", "No such user account.");
        EXPECT_EQ(recorder().calls("cancelAccess"), 1);
        EXPECT_EQ(out.stackText.find("0A-0B"), std::string::npos);
    }
}

TEST_F(LoginCredentials, AnEntryWhoseDomainIDMatchesNoRoleOrTwoFails) {
    std::unique_ptr<CPrstRole> ops = storedRole(*db, "name=ops");
    std::unique_ptr<CPrstUserAccount> user = account("name=bob", "11-22");
    struct Case {
        std::string setup;
        int32_t domain;
    };
    // A second role on the same domain row stands for a broken database.
    const std::string opsPK = std::to_string(keyOf(*ops));
    // In the first case no role has domain 424242. In the second the ops role's row is copied
    // under key 999 with the same DOMAIN_REF, so its domain id matches two roles.
    const std::vector<Case> cases{{"", 424242}, {"copy", ops->domainID().id()}};
    int32_t pk = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        // Leaves bob with just the entry of the current case; otherwise the bad entry of the first
        // case could cause the failure of the second.
        execute("DELETE FROM hlx_user_access_control");
        if (c.setup == "copy")
            execute("INSERT INTO hlx_roles (PK, DOMAIN_REF, SECURED_REF, OID, MOD_TIME) SELECT 999, DOMAIN_REF, "
                    "SECURED_REF, OID + 1, MOD_TIME FROM hlx_roles WHERE PK = " + opsPK);
        // The row is written without the persistence objects, so the test supplies the key, 900
        // and then 901.
        rawUserEntry(user->uniqueID(), c.domain, pk++);
        recorder().reset();
        const Login out = login("bob");
        expectFailed(out, "Unable to find role matching domain ID " + std::to_string(c.domain) + ".",
                     "Internal DB error. Foreign key problem.");
        EXPECT_EQ(recorder().calls("cancelAccess"), 1);
        EXPECT_EQ(out.stackText.find("11-22"), std::string::npos);
    }
}

TEST_F(LoginCredentials, EdgeCasesOfRolesAndValues) {
    std::unique_ptr<CPrstRole> bare = storedRole(*db, "name=bare");
    // Runs while "bare" is the only role the test has stored, so "bare" loses its capability links
    // and "ops", made afterwards, keeps policy:read.
    execute("DELETE FROM hlx_role_links");
    std::unique_ptr<CPrstRole> ops = storedRole(*db, "name=ops\ncapabilities=policy:read");
    account("name=carol", "");
    userEntry("account=carol\nrole=bare");
    userEntry("account=carol\nrole=ops");
    // A second entry for the same role must not disturb the login: ops is still expected once,
    // with the same rights.
    userEntry("account=carol\nrole=ops");
    const Login out = login("carol");
    ASSERT_TRUE(out.succeeded) << out.message << " " << out.reason;
    // A role without capabilities still reads domains.
    EXPECT_EQ(out.rights, (std::map<int32_t, std::string>{{bare->domainID().id(), "domain:read"},
                                                          {ops->domainID().id(), "domain:read/policy:read"}}));
    EXPECT_TRUE(out.domains.empty());
    EXPECT_EQ(out.password, "");

    // An account without any entry still logs in, only with no rights; having no role is not an
    // error.
    account("name=dave", "AA");
    const Login none = login("dave");
    ASSERT_TRUE(none.succeeded);
    EXPECT_TRUE(none.rights.empty());
}

TEST_F(LoginCredentials, ADatabaseFailureInTheMiddleCancelsTheAccess) {
    storedRole(*db, "name=ops");
    account("name=erin", "12-34");
    userEntry("account=erin\nrole=ops");
    // Refuses one named select, so the login breaks on a database error and not on a missing
    // record. The test asks only that some message is there, not for its wording.
    recorder().refuse("fastSelect", "accesscontrol.accessids_1");
    // Resets the recorded calls while the refusal stays in force, as the failing login below
    // shows.
    recorder().reset();
    const Login out = login("erin");
    recorder().refuse("");
    EXPECT_FALSE(out.succeeded);
    EXPECT_FALSE(out.message.empty());
    EXPECT_EQ(recorder().calls("cancelAccess"), 1);
    EXPECT_TRUE(out.rights.empty());
    EXPECT_EQ(out.password, "");
    EXPECT_EQ(out.stackText.find("12-34"), std::string::npos);
    // With the refusal lifted the same account logs in on the same session, so the cancelled
    // access left the session usable.
    EXPECT_TRUE(login("erin").succeeded);
}

} // namespace
