/*
 * Checks how a token for creating something in one table is derived from a user's token and its
 * minimum-create list. loggedIn() builds the source, insertDomainToken() picks the listed domains
 * whose entries name the table or "*", and the resulting text is compared. An empty list hands
 * back the user's own rights. A user with a "*" line in domain 0 is treated differently: listed
 * domains join even without an entry.
 */
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CTableRightsEntry.h"
#include "security/CUserAccessToken.h"
#include "security/insert_token.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds an entry with a single line; the masks add up as read 1, write 2 and create 8, so 9
// prints as "read,create,".
CTableRightsEntry entryOf(const std::string& table, int32_t mask) {
    CTableRightsEntry entry;
    entry.grant(table, mask);
    return entry;
}

// A token as a login builds it: rights without the all-rights flag, then the minimum-create list.
CUserAccessToken loggedIn(const std::vector<std::pair<int32_t, CTableRightsEntry>>& entries,
                          const std::vector<int32_t>& minCreate) {
    CTableRights rights;
    for (const auto& [domain, entry] : entries)
        rights.setEntry(CDomainID(domain), entry);
    CUserAccessToken token;
    // Adds the inherent read for domain 1, which is why the expected texts contain it. An entry
    // for domain 0 that arrives this way doesn't raise the all-rights flag, unlike grantAccess().
    token.setTableRights(rights);
    std::vector<CDomainID> domains;
    for (int32_t domain : minCreate)
        domains.emplace_back(domain);
    token.setMinCreateRights(domains);
    return token;
}

} // namespace

TEST(InsertDomainToken, TakesTheListedDomainsThatNameTheTableOrAllTables) {
    struct Case {
        const char* title;
        std::function<CUserAccessToken()> source;
        std::string expected;
    };
    const Case cases[] = {
        {"an empty list gives the token itself",
         [] { return loggedIn({{4, entryOf("policy", 1)}, {5, entryOf("domain", 9)}}, {}); },
         "1::*:read,//4::policy:read,//5::domain:read,create,"},
        {"listed domains naming the table or all tables, in the token's rights",
         [] {
             // Domain 5 is listed but names only "domain", so it drops out. Domain 6 comes in
             // through "*" although it holds just write: the rights are carried over, not tested
             // for create. The result is in domain order, not list order.
             return loggedIn({{4, entryOf("policy", 8)}, {5, entryOf("domain", 9)}, {6, entryOf("*", 2)}},
                             {5, 4, 6});
         },
         "1::*:read,//4::policy:create,//6::*:write,"},
        {"a listed domain the user has no entry for is left out",
         [] { return loggedIn({{4, entryOf("policy", 8)}}, {9}); }, "1::*:read,"},
        {"the Observers domain keeps the user's entry",
         [] { return loggedIn({{4, entryOf("policy", 8)}}, {1, 4}); }, "1::*:read,//4::policy:create,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const CUserAccessToken source = c.source();
        const CUserAccessToken derived = hlx::insertDomainToken(source, "policy");
        EXPECT_EQ(derived.string(), c.expected);
        EXPECT_FALSE(derived.tableRights().allRights());
    }
    const CUserAccessToken source = loggedIn({{4, entryOf("policy", 8)}}, {});
    EXPECT_EQ(hlx::insertDomainToken(source, "policy").minCreateRights().size(), 0u);
}

// A super user's list may name domains that are none of its roles: each joins, and none fails.
TEST(InsertDomainToken, ASuperUsersListedDomainsAllJoinWithOrWithoutTheAllRightsFlag) {
    CUserAccessToken granted;
    // This grant raises the flag, so the two sources differ in the flag but not in their rights.
    granted.grantAccess(CDomainID::administrators(), "*", 15);
    granted.setMinCreateRights({CDomainID(2), CDomainID(0)});
    ASSERT_TRUE(granted.tableRights().allRights());

    CUserAccessToken login = loggedIn({{0, entryOf("*", 15)}}, {2, 0});
    ASSERT_FALSE(login.tableRights().allRights());

    for (const CUserAccessToken* source : {&granted, &login}) {
        SCOPED_TRACE(source == &granted ? "granted" : "login");
        CUserAccessToken derived;
        ASSERT_NO_THROW(derived = hlx::insertDomainToken(*source, "policy"));
        // Domain 2 has no rights of its own, so it joins with an empty entry, written "2::", and
        // must be in the domain set as well.
        EXPECT_EQ(derived.string(), "0::*:read,write,execute,create,//1::*:read,//2::");
        EXPECT_TRUE(derived.tableRights().hasDomain(CDomainID(2)));
        EXPECT_EQ(derived.domains().count(CDomainID(2)), 1u);
    }

    // Domain 0 not listed: a domain without an entry still joins, with nothing else.
    const CUserAccessToken only2 = loggedIn({{0, entryOf("*", 0)}}, {2});
    // Domain 0 has a "*" line with mask 0, and that is enough for domain 2 to join. Domain 0
    // itself isn't listed, so it stays out.
    EXPECT_EQ(hlx::insertDomainToken(only2, "domain").string(), "1::*:read,//2::");
}
